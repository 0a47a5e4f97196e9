/*
 * Builds in memory the made-up sources that the benchmarks read, from plain prose to runs of odd
 * bytes. The makers that take a seed start a text_generator, draw pieces from the line helpers and
 * append them until the size is reached; make_shape_text draws nothing and repeats a fixed piece.
 * The generator goes by reference through the helpers, so one draw more or fewer changes what
 * comes after it. Generated lines hold one byte to a letter, and the UTF-8 forms are translated
 * from them afterwards.
 */
#include "source_text.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <string_view>

namespace fanfoldr::bench {

namespace {

// The count is part of the type: a word added here needs 48 raised, and a count set too high
// leaves empty words at the end.
constexpr std::array<std::string_view, 48> words = {
    "the",   "paper",   "line",   "of",      "and",    "a",      "to",       "feed",
    "holes", "in",      "report", "listing", "total",  "was",    "printer",  "sheet",
    "form",  "for",     "each",   "page",    "column", "with",   "account",  "balance",
    "on",    "tractor", "fold",   "box",     "ribbon", "is",     "from",     "text",
    "band",  "stock",   "ledger", "entry",   "carbon", "copies", "operator", "machine",
    "room",  "run",     "batch",  "job",     "ended",  "at",     "figure",   "margin",
};

// Words with bytes above 7F: accented letters and the odd box-drawing piece.
constexpr std::array<std::string_view, 6> high_words = {
    "caf\x82",
    "na\x8bve",
    "\x9a"
    "ber",
    "r\x82sum\x82",
    "\xc4\xc4\xc4",
    "\xb0\xb1\xb2",
};

// Gives 0 to bound - 1 and uses up one draw; bound must not be 0. The remainder favours low values
// slightly, which is negligible for bounds this small against 64 bits.
std::size_t below(text_generator& gen, std::size_t bound) {
    return static_cast<std::size_t>(next_random(gen) % bound);
}

void put_word(text_generator& gen, std::string& line) {
    if (below(gen, 40) == 0)
        line += high_words[below(gen, high_words.size())];
    else
        line += words[below(gen, words.size())];
}

// Prose runs to a length drawn so that about one line in seven passes the text column.
void prose_line(text_generator& gen, std::string& line) {
    const std::size_t target =
        line.size() + 6 + below(gen, 60) + (below(gen, 5) == 0 ? below(gen, 60) : 0);
    // The length is tested before a word goes in, so the line can pass target by most of a word,
    // and the full stop comes on top.
    while (line.size() < target) {
        if (!line.empty()) line += ' ';
        put_word(gen, line);
    }
    line += '.';
}

// The widest row is 2 + 4 + 5 + 24 + 45 = 80 bytes, so the cut at 120 in next_source_line never
// touches a table.
void table_line(text_generator& gen, std::string& line) {
    line += "  ";
    line += std::to_string(1000 + below(gen, 9000));
    line += "     ";
    const std::size_t start = line.size();
    while (line.size() < start + 16) {
        put_word(gen, line);
        line += ' ';
    }
    for (int column = 0; column < 3; ++column) {
        line += std::string(2 + below(gen, 6), ' ');
        line += std::to_string(below(gen, 100000));
        line += '.';
        line += std::to_string(10 + below(gen, 90));
    }
}

void code_line(text_generator& gen, std::string& line) {
    line.append(1 + below(gen, 3), '\t');
    line += "if (";
    put_word(gen, line);
    line += " > ";
    line += std::to_string(below(gen, 1000));
    line += ") ";
    put_word(gen, line);
    line += '_';
    put_word(gen, line);
    line += '(';
    put_word(gen, line);
    line += ");";
    // prose_line measures from the length already there, so the remark is as long as a prose line
    // of its own. The whole can then pass 120 bytes, and next_source_line cuts it.
    if (below(gen, 3) == 0) {
        line += "\t//";
        prose_line(gen, line);
    }
}

} // namespace

// The state moves by a fixed odd step, wrapping at 64 bits, and the mixing touches only the
// returned copy. A state of 0 is therefore as good a start as any other.
std::uint64_t next_random(text_generator& gen) {
    // splitmix64: small, fast and the same everywhere.
    std::uint64_t z = (gen.state += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
}

void next_source_line(text_generator& gen, std::string& line) {
    line.clear();
    // One draw settles the kind: of 100 lines about 4 are empty, 56 prose, 18 table rows, 16 code
    // and 6 rules of = or -.
    const std::size_t kind = below(gen, 100);
    if (kind < 4) return; // an empty line
    if (kind < 60)
        prose_line(gen, line);
    else if (kind < 78)
        table_line(gen, line);
    else if (kind < 94)
        code_line(gen, line);
    else
        line.assign(10 + below(gen, 111), below(gen, 2) ? '=' : '-');
    // The cut may fall inside a word but not inside a character, as letters are still single bytes
    // here.
    if (line.size() > 120) line.resize(120);
}

source_text make_source_text(std::uint64_t seed, std::size_t size) {
    text_generator gen{seed};
    source_text text;
    text.bytes.reserve(size + 256);
    std::string line;
    while (text.bytes.size() < size) {
        next_source_line(gen, line);
        text.bytes += line;
        text.bytes += "\r\n";
        ++text.lines;
    }
    if (text.bytes.size() > size) {
        // The last line is cut short so the size comes out exact, still ending in CR LF.
        text.bytes.resize(size - 2);
        // With size 100 and the earlier lines ending at 99, the cut to 98 bytes takes that LF and
        // leaves its CR last. Left alone it would give CR CR LF; as a full stop it becomes part of
        // the line.
        if (!text.bytes.empty() && text.bytes.back() == '\r') text.bytes.back() = '.';
        text.bytes += "\r\n";
        // Counted afresh, because the cut can remove an earlier line's end as well as shorten the
        // last line.
        text.lines = 0;
        for (std::size_t at = 0; (at = text.bytes.find("\r\n", at)) != std::string::npos; at += 2)
            ++text.lines;
    }
    return text;
}

source_text make_utf8_text(std::uint64_t seed, std::size_t size) {
    text_generator gen{seed};
    source_text text;
    text.bytes.reserve(size + 256);
    std::string line;
    // Only whole lines are added and nothing is trimmed, so the text may run past size and no
    // character is split.
    while (text.bytes.size() < size) {
        next_source_line(gen, line);
        bool accented = false;
        for (const char c : line) {
            // The high bytes the generator uses, as the characters they stand for.
            switch (static_cast<unsigned char>(c)) {
            case 0x82:
                text.bytes += "\xC3\xA9";
                break; // e acute
            case 0x8b:
                text.bytes += "\xC3\xAF";
                break; // i diaeresis
            case 0x9a:
                text.bytes += "\xC3\x9C";
                break; // U diaeresis
            case 0xc4:
                text.bytes += "\xE2\x94\x80";
                break;
            case 0xb0:
                text.bytes += "\xE2\x96\x91";
                break;
            case 0xb1:
                text.bytes += "\xE2\x96\x92";
                break;
            case 0xb2:
                text.bytes += "\xE2\x96\x93";
                break;
            // The continue goes on to the next byte of the line, so accented is set only by the
            // bytes translated above.
            default:
                text.bytes += c;
                continue;
            }
            accented = true;
        }
        if (!accented) text.bytes += line.empty() ? "d\xC3\xA9j\xC3\xA0" : " d\xC3\xA9j\xC3\xA0";
        text.bytes += '\n';
        ++text.lines;
    }
    return text;
}

bool make_shape_text(std::string_view shape, std::string& bytes) {
    // Replaces what bytes held. The piece is only a view, and the string built for LONG lives
    // until the call returns.
    auto repeat = [&bytes](std::string_view piece, std::size_t times) {
        bytes.clear();
        bytes.reserve(piece.size() * times);
        for (std::size_t i = 0; i < times; ++i) bytes += piece;
    };
    // NULS and CRONLY come to 100,000,000 bytes, ONEBYTE to 9,999,999 and LONG to 99,978,219. An
    // unknown name leaves bytes as it was.
    if (shape == "NULS")
        bytes.assign(100'000'000, '\0');
    else if (shape == "CRONLY")
        repeat("some text of a line\r", 5'000'000);
    else if (shape == "ONEBYTE")
        repeat("a\r\n", 3'333'333);
    else if (shape == "LONG")
        repeat(std::string(32767, 'x') + "\r\n", 3051);
    else
        return false;
    return true;
}

namespace {

// Words of Chinese and Japanese: three bytes of UTF-8 to each character.
constexpr std::array<std::string_view, 8> cjk_words = {
    "漢字", "印刷機", "用紙", "連続帳票", "行", "頁", "帳簿の合計", "紙送り穴",
};

// The code page 437 letters of a generated line as the UTF-8 characters they stand for.
bool to_utf8(std::string_view line, std::string& out) {
    // Appends to out without clearing it, and reports whether any byte was translated.
    bool accented = false;
    for (const char c : line) {
        switch (static_cast<unsigned char>(c)) {
        case 0x82:
            out += "\xC3\xA9";
            break;
        case 0x8b:
            out += "\xC3\xAF";
            break;
        case 0x9a:
            out += "\xC3\x9C";
            break;
        case 0xc4:
            out += "\xE2\x94\x80";
            break;
        case 0xb0:
            out += "\xE2\x96\x91";
            break;
        case 0xb1:
            out += "\xE2\x96\x92";
            break;
        case 0xb2:
            out += "\xE2\x96\x93";
            break;
        // A new high byte in high_words needs a case both here and in make_utf8_text; otherwise it
        // is copied as it stands and the result is not valid UTF-8.
        default:
            out += c;
            continue;
        }
        accented = true;
    }
    return accented;
}

// Puts one line without its end into out; line is only scratch space, kept by the caller so its
// memory is reused. The last branch takes any name not tested before it, so make_bench_source must
// check the name first.
void bench_line(std::string_view shape, text_generator& gen, std::string& line, std::string& out) {
    out.clear();
    if (shape == "text") {
        next_source_line(gen, out);
    } else if (shape == "accented" || shape == "cjk") {
        next_source_line(gen, line);
        if (!to_utf8(line, out)) out += out.empty() ? "d\xC3\xA9j\xC3\xA0" : " d\xC3\xA9j\xC3\xA0";
        if (shape == "cjk")
            for (std::size_t words = 1 + below(gen, 4); words > 0; --words) {
                // Inside this loop words is the count left, 1 to 4 at the start, and hides the
                // table of that name.
                out += ' ';
                out += cjk_words[below(gen, cjk_words.size())];
            }
    } else if (shape == "tabs") {
        out += std::to_string(1000 + below(gen, 9000));
        // A tab goes before each of the 3 to 8 columns, so the row holds as many tabs as columns
        // after its number.
        for (std::size_t columns = 3 + below(gen, 6); columns > 0; --columns) {
            out += '\t';
            if (below(gen, 2))
                out += words[below(gen, words.size())];
            else
                out += std::to_string(below(gen, 100000));
        }
    } else if (shape == "long") {
        while (out.size() < 1'000'000) {
            next_source_line(gen, line);
            out += line;
            out += ' ';
        }
        // The last piece overshoots by at most 120 bytes, and the cut makes every long line the
        // same length.
        out.resize(1'000'000);
    } else if (shape == "nuls") {
        next_source_line(gen, line);
        for (const char c : line) {
            out += c;
            out += '\0';
        }
    } else {
        // The words run together without blanks and are cut to length; a length of 0 gives an
        // empty line.
        const std::size_t length = below(gen, 21);
        while (out.size() < length) out += words[below(gen, words.size())];
        out.resize(length);
    }
}

} // namespace

bool make_bench_source(std::string_view shape, std::uint64_t seed, std::size_t size,
                       std::string_view line_end, source_text& text) {
    constexpr std::string_view shapes[] = {"text", "accented", "cjk",  "tabs",
                                           "long", "nuls",     "short"};
    // Refused before text is touched, so a caller's text survives a wrong name.
    if (std::find(std::begin(shapes), std::end(shapes), shape) == std::end(shapes)) return false;
    text_generator gen{seed};
    text.bytes.clear();
    // Room for the longest overshoot: a long line begun one byte short of size, with its line end,
    // reaches size + 1,000,001.
    text.bytes.reserve(size + 1'000'100);
    text.lines = 0;
    std::string line;
    std::string out;
    while (text.bytes.size() < size) {
        bench_line(shape, gen, line, out);
        text.bytes += out;
        text.bytes += line_end;
        ++text.lines;
    }
    return true;
}

std::string make_random_source(std::uint64_t seed) {
    text_generator gen{seed * 0x100000001b3u + 7};
    // Most are small; one in five crosses the 256 KiB block of a real run, some several times.
    const std::size_t size_class = below(gen, 10);
    // At least 1, so the loop below runs. It is a floor, not a limit: the last piece is kept
    // whole, and a run of NULs can take a small source far past it.
    const std::size_t size = size_class < 8   ? 1 + below(gen, 4000)
                             : size_class < 9 ? 200'000 + below(gen, 150'000)
                                              : 500'000 + below(gen, 600'000);
    // The NUL needs its length given, since a view made from the bare literal would be empty.
    constexpr std::string_view stops[] = {
        "\r", "\n", std::string_view("\0", 1), "\r\n", "\n\r", "\n\n", "\r\r", "\t"};
    std::string bytes;
    std::string line;
    while (bytes.size() < size) {
        const std::size_t kind = below(gen, 1000);
        if (kind < 400) {
            // No line end is added, so text runs on until a stop happens to be drawn.
            next_source_line(gen, line);
            bytes += line;
        } else if (kind < 800) {
            bytes += stops[below(gen, std::size(stops))];
        } else if (kind < 900) {
            bytes.append(1 + below(gen, 8), static_cast<char>(0x80 + below(gen, 0x80)));
        } else if (kind < 990) {
            bytes.append(1 + below(gen, 300), below(gen, 2) ? '\0' : 'y');
        } else if (kind < 996) {
            // Either side of the longest line, NULs or LFs among it now and then.
            std::string run(32600 + below(gen, 250), 'L');
            // Half of the runs, 32,600 to 32,849 bytes long, get one byte replaced; an LF there
            // splits the run in two.
            if (below(gen, 2)) run[below(gen, run.size())] = below(gen, 2) ? '\0' : '\n';
            // The CR ends whatever came before, so the run starts a line of its own and its length
            // is not added to earlier text.
            bytes += '\r';
            bytes += run;
            bytes += below(gen, 2) ? "\r\n" : "\r";
        } else if (kind < 998) {
            bytes.append(40'000 + below(gen, 300'000), '\0');
        } else if (below(gen, 4) == 0) {
            // About one piece in 2,000. When the draw fails nothing is added, and the loop simply
            // draws again.
            bytes += '\x1a';
        }
    }
    return bytes;
}

} // namespace fanfoldr::bench
