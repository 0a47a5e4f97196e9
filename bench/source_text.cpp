#include "source_text.hpp"

#include <array>
#include <string_view>

namespace fanfoldr::bench {

namespace {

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
    while (line.size() < target) {
        if (!line.empty()) line += ' ';
        put_word(gen, line);
    }
    line += '.';
}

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
    if (below(gen, 3) == 0) {
        line += "\t//";
        prose_line(gen, line);
    }
}

} // namespace

std::uint64_t next_random(text_generator& gen) {
    // splitmix64: small, fast and the same everywhere.
    std::uint64_t z = (gen.state += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
}

void next_source_line(text_generator& gen, std::string& line) {
    line.clear();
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
        if (!text.bytes.empty() && text.bytes.back() == '\r') text.bytes.back() = '.';
        text.bytes += "\r\n";
        text.lines = 0;
        for (std::size_t at = 0; (at = text.bytes.find("\r\n", at)) != std::string::npos; at += 2)
            ++text.lines;
    }
    return text;
}

} // namespace fanfoldr::bench
