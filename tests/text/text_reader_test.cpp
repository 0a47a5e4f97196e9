#include "base/cell_width.hpp"
#include "base/run_error.hpp"
#include "paper/writer.hpp"
#include "support/memory_files.hpp"
#include "support/open_output.hpp"
#include "support/scratch_dir.hpp"
#include "text/form_feeds.hpp"
#include "text/text_reader.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace fanfoldr {
namespace {

using testing::memory_files;

struct read_result {
    std::vector<std::string> lines;
    int error = 0;
    friend bool operator==(const read_result&, const read_result&) = default;
    friend void PrintTo(const read_result& result, std::ostream* out) {
        *out << ::testing::PrintToString(result.lines) << ", error " << result.error;
    }
};

// Reads the whole file the way the paper run does: the end test, then a line; and checks that
// every line has its slack readable (the sanitizer build catches a short one).
read_result read_all(const std::string& bytes, text_options options = {}, std::size_t block = 512,
                     std::size_t chunk = 0) {
    memory_files fs;
    fs.files["/work/s.txt"] = bytes;
    fs.read_chunk = chunk;
    const file_system ops = fs.seam();
    const file_handle file = *ops.open("/work/s.txt", open_mode::read, io_step::open_source);
    read_result result;
    try {
        text_reader reader = open_text(ops, file, options, block);
        while (!source_at_end(reader)) {
            // A long line comes in pieces, each with its slack.
            std::string whole;
            do {
                const std::string_view line = read_source_line(reader);
                volatile unsigned char last = line.data()[line.size() + line_read_slack - 1];
                (void)last;
                whole += line;
            } while (line_goes_on(reader));
            result.lines.push_back(whole);
        }
        read_source_line(reader);
    } catch (const run_error& e) {
        result.error = e.number();
    }
    ops.close(file);
    return result;
}

using lines = std::vector<std::string>;
const std::string NUL(1, '\0'), BOM = "\xEF\xBB\xBF";

struct line_end_case {
    std::string source;
    lines expected;
};

// Every row is read with blocks of every size from 1 byte up, so each byte boundary falls
// between a CR and its LF, inside a byte-order mark, before a 1A, and so on.
const std::vector<line_end_case> line_ends = {
    {"", {}},
    {"a\nb\n", {"a", "b"}},
    {"a\r\nb\r\n", {"a", "b"}},
    {"a\rb\r", {"a", "b"}},
    {"a\r\rb", {"a", "", "b"}},
    {"a\n\rb\r\n\n", {"a", "", "b", ""}},
    {"a\r\r\n", {"a", ""}},
    {"a\n\nb", {"a", "", "b"}},
    {"last", {"last"}},
    {"\n", {""}},
    {"\r\n", {""}},
    {BOM, {}},
    {BOM + "a\r\nb", {"a", "b"}},
    {BOM + "\n", {""}},
    {BOM + BOM + "a", {"a"}}, // a second one is U+FEFF, of no cell: no "?"
    {"\xEF\xBB"
     "a\n",
     {"\xEF\xBB"
      "a"}}, // not UTF-8: the bytes as they are
    {"\xEF", {"\xEF"}},
    {"a" + BOM + "\n", {"a"}},
    {NUL + "a" + NUL + "b" + NUL + "\n" + NUL, {"ab"}},
    {NUL + NUL, {}},
    {"a\r" + NUL + NUL + "\nb\r" + NUL + "c", {"a", "b", "c"}},
    {NUL + "\xEF" + NUL + "\xBB\xBF" + NUL + "a", {"a"}},
    // A 1A is a blank, but for the end marks that nothing but line ends, NULs and other end
    // marks follow: those go, and make no line.
    {"\x1A"
     "a\n",
     {" a"}},
    {BOM + "\x1A", {}},
    {"a\r\n\x1A"
     "b\n",
     {"a", " b"}},
    {"a\x1A"
     "b\n",
     {"a b"}},
    {"a\x1A", {"a"}},
    {"a\x1A\x1A\r\n", {"a"}},
    {"a\r\x1A\n", {"a"}},
    {"a\n" + NUL + "\x1A", {"a"}},
    {"a\n\x1A\x1A\n\x1A" + NUL, {"a", ""}},
    {"a\n\x1A\nb", {"a", " ", "b"}},
    {"\x1A\x1A", {}},
    {"\x1A\n", {""}},
    {"\x1A" + NUL + "\x1A" + NUL + "x", {"  x"}},
};

TEST(TextReader, LineEndsAtEveryBlockSize) {
    for (const line_end_case& row : line_ends)
        for (std::size_t block = 1; block <= row.source.size() + 1; ++block)
            EXPECT_EQ(read_all(row.source, {}, block),
                      (read_result{row.expected, err::input_past_end}))
                << "source " << ::testing::PrintToString(row.source) << ", block " << block;
}

constexpr text_options automatic{}, utf8{text_encoding::utf8}, cp437{text_encoding::cp437};

struct encoding_case {
    std::string source;
    text_options options;
    lines expected;
};

// Every row is read at every block size too, so each character is split across blocks at each
// of its bytes.
const std::vector<encoding_case> encodings = {
    // Automatic: each line by itself. Latin-1 is not UTF-8, so its bytes are taken as they are.
    {"Bj\xC3\xB6rn\nBj\xF6rn\n", automatic, {"Bj\x94rn", "Bj\xF6rn"}},
    {"\xC3\xA9 \xE9\n\xE2\x80\x94\n", automatic, {"\xC3\xA9 \xE9", "-"}},
    {"\xC3\n\xA9\n", automatic, {"\xC3", "\xA9"}},
    // Not UTF-8 however its first byte above 7F looks: a lead byte without its range, a
    // surrogate, valid UTF-8 after a stray byte or before one.
    {"\xE0\x80\x80 \xC3\xA9\r\n\xED\xA0\x80\r\n\xE9 \xC3\xA9\r\n\xC3\xA9 \xE9\r\n",
     automatic,
     {"\xE0\x80\x80 \xC3\xA9", "\xED\xA0\x80", "\xE9 \xC3\xA9", "\xC3\xA9 \xE9"}},
    // UTF-8: each invalid byte one "?", a truncated, overlong or surrogate sequence too.
    {"Bj\xF6rn\n\xE2\x82x\n", utf8, {"Bj?rn", "??x"}},
    {"\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80\xF8\xFF\n", utf8, {"???????????"}},
    {"\xC3\xA9\xF4\x8F\xBF\xBF\xEF\xBF\xBD\n", utf8, {"\x82??"}},
    {"\xF0\x80\x81\x81|\xE0\x80\xAF\n", utf8, {"????|???"}}, // overlong, of four bytes and three
    // Code page 437: the bytes, a byte-order mark among them; controls are still blanked.
    {BOM + "Bj\xC3\xB6rn\x01\x7F\n", cp437, {BOM + "Bj\xC3\xB6rn  "}},
    // What code page 437 has: letters, signs, box drawing, blocks, Greek and mathematics.
    {"\xC3\x87\xC3\xBC\xC3\xA5\xC3\x85\xC3\x86\xC3\xBF\xC3\x91\xC2\xBF\xC6\x92\xE2\x82\xA7\n",
     automatic,
     {"\x80\x81\x86\x8F\x92\x98\xA5\xA8\x9F\x9E"}},
    {"\xC2\xA3\xC2\xA5\xC2\xA2\xC2\xBD\xC2\xBC\xC2\xB0\xC2\xB1\xC2\xB2\xC2\xB7\xC2\xB5\n",
     automatic,
     {"\x9C\x9D\x9B\xAB\xAC\xF8\xF1\xFD\xFA\xE6"}},
    {"\xE2\x94\x80\xE2\x94\x82\xE2\x95\x94\xE2\x96\x88\xE2\x96\x91\xE2\x96\xA0\n",
     automatic,
     {"\xC4\xB3\xC9\xDB\xB0\xFE"}},
    {"\xCE\xB1\xCE\xA3\xCF\x80\xCE\xA9\xE2\x88\x9E\xE2\x89\xA1\xE2\x89\xA4\xE2\x88\x9A\xE2\x81\xBF"
     "\n",
     automatic,
     {"\xE0\xE4\xE3\xEA\xEC\xF0\xF3\xFB\xFC"}},
    // A character takes the combining marks after it: the composed character where code page
    // 437 has it, else its base letter; a mark with nothing before it goes.
    {"e\xCC\x81 A\xCC\x8A n\xCC\x83 e\xCC\x84 \xC4\x81 \xC5\x8D \xE1\xBA\xBD\n",
     automatic,
     {"\x82 \x8F \xA4 e a o e"}},
    {"\xCC\x81x e\xCC\x81\xCC\x81 \xC3\xA9\xCC\x81 \xE2\x84\xAB \xE1\xBC\x80\n",
     automatic,
     {"x e \x82 \x8F \xE0"}},
    {"\t\xCC\x81x\x01\xCC\x81y \xE2\x80\xA6\xCC\x81\n", automatic, {"        x y ..."}},
    {"\xFF\xCC\x81 e\xCC\x81\n", utf8, {"? \x82"}},
    // A letter that code page 437 lacks, in either form: its base letter.
    {"\xC3\x80\xC3\x88\xC3\x8D\xC3\x95\xC5\xBD A\xCC\x80 \xC3\xA0\n", automatic, {"AEIOZ A \x85"}},
    // The typographic forms.
    {"\xE2\x80\x98\xE2\x80\x99\xE2\x80\x9A\xE2\x80\xB2\xE2\x80\x9C\xE2\x80\x9D\xE2\x80\x9E"
     "\xE2\x80\xB3\xE2\x80\x93\xE2\x80\x94\xE2\x80\x92\xE2\x88\x92\xE2\x80\xA6\xE2\x80\xA2"
     "\xC2\xA0|\n",
     automatic,
     {"''''\"\"\"\"----...\xF9 |"}},
    // Characters on the control positions of code page 437, and real controls.
    {"\xE2\x98\xBA\xE2\x99\xA5\xE2\x99\xAA\xE2\x86\x92\xE2\x8C\x82\xC2\x80\n",
     automatic,
     {"??????"}},
    {"a\x01\x1B\x7F\x0C"
     "b\n",
     automatic,
     {"a    b"}},
    // Terminal escapes go whole, as git log --color=always and ls --color write them; an ESC
    // that begins none is a blank.
    {"\x1B[33mcommit 1234\x1B[m\n\x1B[1;31mred\x1B[0m \x1B[38;5;208mx\x1B[K\n",
     automatic,
     {"commit 1234", "red x"}},
    {"a\x1B]0;title\x07"
     "b\x1B]8;;http://x\x1B\\link\x1B]8;;\x1B\\c\n",
     automatic,
     {"ablinkc"}},
    {"a\x1BPq#0\x1B\\b\x1BX\xC3\xA9\x07"
     "c\x1B^pm\x07"
     "d\x1B_apc\x1B\\e\n",
     automatic,
     {"abcde"}},
    {"a\x1B]0;no end\nb\x1B[1\n", automatic, {"a", "b [1"}},
    {"a\x1B(Bb\x1B"
     "7c\x1B"
     "Dd\x1B"
     "c\x1B"
     "\x1B[m.\n",
     automatic,
     {"a (Bb 7cd c ."}},
    {"\x1B[?25h\x1B[1 q\x1B[1\x80m\n", automatic, {" [1\x80m"}},
    {"\x1B[31m\xE9t\xE9\x1B[0m\n", automatic, {"\xE9t\xE9"}},
    {"\x1B[31m\xC3\xA9\x1B[0m\t|\n", automatic, {"\x82       |"}},
    // Overstrikes as nroff writes them: bold, underline, and other pairs.
    {"N\bNA\bAM\bME\bE\n_\bl_\bs\n", automatic, {"NAME", "ls"}},
    {"a\b_ _\b_ x\by \bz\n", automatic, {"a _ yz"}},
    {"\bab\b\b_\x1B[1m\b\bc\n", automatic, {"ac"}},
    {"_\b\xC3\xA9 \xC3\xA9\b_ \xC3\xA9\b\xC3\xA9 e\b\tf\n", automatic, {"\x82 \x82 \x82 e f"}},
    {"_\b\xE9 \xE9\b_\n", automatic, {"\xE9 \xE9"}},
    {"a\b\n", automatic, {"a"}},
    // What code page 437 lacks: a "?" a cell, so wide characters take two, marks and all.
    {"\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80 \xE4\xB8\xAD\xCC\x81 \xD0\x96\n",
     automatic,
     {"???? ?? ?? ?"}},
};

TEST(TextReader, EncodingsAtEveryBlockSize) {
    for (const encoding_case& row : encodings)
        for (std::size_t block = 1; block <= row.source.size() + 1; ++block)
            EXPECT_EQ(read_all(row.source, row.options, block),
                      (read_result{row.expected, err::input_past_end}))
                << "source " << ::testing::PrintToString(row.source) << ", block " << block;
}

struct tab_case {
    std::string source;
    text_options options;
    std::string expected;
};

// Columns count the characters of code page 437 the line has become, whatever their bytes in
// the file.
const std::vector<tab_case> tabs = {
    {"a\tb", automatic, "a       b"},
    {"\tb", automatic, "        b"},
    {"1234567\tb", automatic, "1234567 b"},
    {"12345678\tb", automatic, "12345678        b"},
    {"\xC3\xA9\tb", automatic, "\x82       b"},
    {"e\xCC\x81\tb", automatic, "\x82       b"},
    {"\xE2\x80\xA6\tb", automatic, "...     b"},
    {"\xE4\xB8\xAD\tb", automatic, "??      b"},
    {"\xE9\tb", automatic, "\xE9       b"},
    {"\xC3\xA9\tb", cp437, "\xC3\xA9      b"},
    {"\xE2\x82\tb", utf8, "??      b"},
    {"ab\tc\td", {text_encoding::automatic, 4}, "ab  c   d"},
    {"a\t\tb", {text_encoding::automatic, 1}, "a  b"},
    {"a\t\xC3\xA9\x0C", {text_encoding::automatic, 0}, "a\t\x82 "},
    {"\xC3\xA9\tx\t", {text_encoding::automatic, 0}, "\x82\tx\t"},
    {"\xC3\xA9\tx", {text_encoding::utf8, 0}, "\x82\tx"},
    // Runs of tabs: from inside a stop, at a size that is no power of two, longer than sixteen.
    {"ab\t\t\tc", {text_encoding::automatic, 3}, "ab       c"},
    {"x" + std::string(17, '\t') + "y",
     {text_encoding::automatic, 4},
     "x" + std::string(67, ' ') + "y"},
    {"\x82 caf\x82\tb\x0C", automatic, "\x82 caf\x82  b "},
    // What a line of ASCII and tabs turns out to have after its tabs.
    {"ab\tc\xC3\xA9\td", automatic, "ab      c\x82      d"},
    {"ab\tc\x01\td", automatic, "ab      c       d"},
    {std::string("ab\tc\0d\te", 9), automatic, "ab      cd      e"},
};

TEST(TextReader, TabsMoveToTheNextStop) {
    for (const tab_case& row : tabs) {
        EXPECT_EQ(read_all(row.source, row.options),
                  (read_result{{row.expected}, err::input_past_end}))
            << "source " << ::testing::PrintToString(row.source);
        // Ended, and after a line of ASCII, as most lines with tabs are read.
        EXPECT_EQ(read_all("-\n" + row.source + "\n", row.options),
                  (read_result{{"-", row.expected}, err::input_past_end}))
            << "source " << ::testing::PrintToString(row.source);
    }
}

// A line has no length limit, whether it lies in one block, runs over many, or grows by tabs.
TEST(TextReader, LinesOfAnyLength) {
    const std::string plain(100000, 'x');
    std::string accented, accented_cp437;
    for (int i = 0; i < 20000; ++i) {
        accented += "\xC3\xA9t\xC3\xA9 ";
        accented_cp437 += "\x82t\x82 ";
    }
    const std::string source = plain + "\n" + accented + "\r\n" + std::string(5000, '\t');
    for (const std::size_t block : {std::size_t{7}, std::size_t{4096}, source.size() + 1})
        EXPECT_EQ(read_all(source, {text_encoding::automatic, 32}, block),
                  (read_result{{plain, accented_cp437, std::string(5000 * 32, ' ')},
                               err::input_past_end}))
            << "block " << block;
}

// A line longer than a piece comes in pieces of bounded size, each cut where it splits no
// character, escape sequence or overstrike, and its tabs keep their stops across the pieces.
TEST(TextReader, ALongLineComesInBoundedPiecesThatSplitNothing) {
    std::string unit, expected;
    for (int i = 0; i < 9000; ++i) {
        unit += "\xC3\xA9\x1B[1;31mab\x1B]8;;http://example.org/page\x1B\\c_\bd\t";
        expected += "\x82"
                    "abcd";
        expected += std::string(8 - expected.size() % 8, ' ');
    }
    const std::string source = unit + "\n" + std::string(300000, 'x') + "\nend";
    std::size_t first_count = 0;
    for (const std::size_t block : {std::size_t{100}, std::size_t{4096}, source.size() + 1}) {
        memory_files fs;
        fs.files["/work/s.txt"] = source;
        const file_system ops = fs.seam();
        const file_handle file = *ops.open("/work/s.txt", open_mode::read, io_step::open_source);
        text_reader reader = open_text(ops, file, {}, block);
        std::vector<std::string> lines;
        std::size_t largest = 0, pieces = 0;
        while (!source_at_end(reader)) {
            std::string whole;
            do {
                const std::string_view piece = read_source_line(reader);
                if (lines.empty()) {
                    largest = std::max(largest, piece.size());
                    ++pieces;
                }
                whole += piece;
            } while (line_goes_on(reader));
            lines.push_back(whole);
        }
        ops.close(file);
        EXPECT_EQ(lines, (std::vector<std::string>{expected, std::string(300000, 'x'), "end"}))
            << "block " << block;
        // The pieces are the same wherever the blocks end; a plain line that one block holds
        // whole is handed out where it lies, which costs nothing.
        EXPECT_GE(pieces, unit.size() / (64 * 1024)) << "block " << block;
        if (first_count == 0) first_count = pieces;
        EXPECT_EQ(pieces, first_count) << "block " << block;
        EXPECT_LE(largest, 64u * 1024 + 64) << "block " << block;
        EXPECT_LE(reader.raw.capacity, 2 * 64u * 1024 + 1024) << "block " << block;
    }
}

// A long run of end marks and line ends: dropped at the end of the file, text before any more.
TEST(TextReader, EndMarksOfAnyRunAtTheEnd) {
    const std::string marks(5000, '\x1A');
    for (const std::size_t block :
         {std::size_t{1}, std::size_t{7}, std::size_t{4096}, std::size_t{1} << 20}) {
        EXPECT_EQ(read_all("text\r\n" + marks + "\r\n" + marks, {}, block),
                  (read_result{{"text", ""}, err::input_past_end}))
            << "block " << block;
        EXPECT_EQ(read_all("text" + marks + "x", {}, block),
                  (read_result{{"text" + std::string(5000, ' ') + "x"}, err::input_past_end}))
            << "block " << block;
    }
}

// A read that delivers less than asked, as a pipe does, changes nothing.
TEST(TextReader, ShortReads) {
    const std::string source = BOM + "a\r\nB\xC3\xB6rn\r\n\tz\rq";
    const read_result expected{{"a", "B\x94rn", "        z", "q"}, err::input_past_end};
    for (std::size_t chunk = 1; chunk <= 4; ++chunk)
        EXPECT_EQ(read_all(source, {}, 512, chunk), expected) << "chunk " << chunk;
}

std::string utf8_of(char32_t code_point) {
    std::string bytes;
    const auto put = [&](unsigned value) { bytes += static_cast<char>(value); };
    if (code_point < 0x80) {
        put(code_point);
    } else if (code_point < 0x800) {
        put(0xC0 | code_point >> 6);
        put(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        put(0xE0 | code_point >> 12);
        put(0x80 | (code_point >> 6 & 0x3F));
        put(0x80 | (code_point & 0x3F));
    } else {
        put(0xF0 | code_point >> 18);
        put(0x80 | (code_point >> 12 & 0x3F));
        put(0x80 | (code_point >> 6 & 0x3F));
        put(0x80 | (code_point & 0x3F));
    }
    return bytes;
}

// Runs iconv from one code page to another over the bytes, as an independent table; -c leaves
// out what the target lacks.
std::string iconv(const std::string& from, const std::string& to, const std::string& bytes) {
    const testing::scratch_dir dir;
    dir.write("in", bytes);
    const std::string command = "iconv -c -f " + from + " -t " + to + " " + (dir / "in").string() +
                                " > " + (dir / "out").string() + " 2> /dev/null";
    // Its status tells whether anything was left out, which is no failure here; a missing iconv
    // shows as missing lines.
    [[maybe_unused]] const int status = std::system(command.c_str());
    return dir.read("out");
}

// The no-break space is the one character read as another: a blank, by choice, rather than FF,
// which viewers draw as nothing anyway.
constexpr unsigned char no_break_space = 0xFF;

// Each upper byte of code page 437 as iconv writes it in UTF-8 is read back as that byte.
TEST(TextReader, IconvBytesComeBack) {
    std::string bytes;
    for (unsigned byte = 0x80; byte <= 0xFF; ++byte) bytes += {static_cast<char>(byte), '\n'};
    const read_result result = read_all(iconv("CP437", "UTF-8", bytes), utf8);
    ASSERT_EQ(result.lines.size(), 128u);
    for (unsigned byte = 0x80; byte <= 0xFF; ++byte)
        EXPECT_EQ(result.lines[byte - 0x80],
                  std::string(1, byte == no_break_space ? ' ' : static_cast<char>(byte)))
            << "byte " << std::hex << byte;
}

// Every character that iconv writes as a byte of code page 437 becomes that byte here too.
TEST(TextReader, IconvCharactersAgree) {
    std::string characters;
    std::vector<char32_t> code_points;
    for (char32_t code_point = 0x80; code_point < 0x110000; ++code_point) {
        if (code_point >= 0xD800 && code_point < 0xE000) continue;
        code_points.push_back(code_point);
        characters += utf8_of(code_point) + "\n";
    }
    const std::string bytes = iconv("UTF-8", "CP437", characters);
    const read_result ours = read_all(characters, utf8);
    ASSERT_EQ(ours.lines.size(), code_points.size());
    std::size_t line = 0, agreed = 0;
    for (std::size_t start = 0, end; (end = bytes.find('\n', start)) != std::string::npos;
         start = end + 1, ++line) {
        ASSERT_LT(line, code_points.size());
        const std::string theirs = bytes.substr(start, end - start);
        if (theirs.empty()) continue;
        if (theirs == std::string(1, static_cast<char>(no_break_space))) continue;
        EXPECT_EQ(ours.lines[line], theirs) << "U+" << std::hex << unsigned(code_points[line]);
        ++agreed;
    }
    EXPECT_EQ(line, code_points.size());
    EXPECT_EQ(agreed, 127u);
}

} // namespace
} // namespace fanfoldr

namespace fanfoldr {
namespace {

// What each script becomes, read for code page 437 pictures and for UTF-8 ones, worked out by
// hand: a "?" per cell of a character that code page 437 lacks; in UTF-8 the characters
// themselves, and tabs at stops counted in cells (wide characters two, marks and joiners none).
struct script_case {
    const char* name;
    std::string source;
    std::string cp437;
    std::string utf8;
};

const std::vector<script_case> scripts = {
    {"Greek", "\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7", "?\xE0\x3F\x3F",
     "\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7"},
    {"Cyrillic", "\xD0\x96\xD0\xB8\xD1\x82", "???", "\xD0\x96\xD0\xB8\xD1\x82"},
    {"Hebrew", "\xD7\xA9\xD7\x9C", "??", "\xD7\xA9\xD7\x9C"},
    {"Arabic", "\xD9\x85\xD8\xB1", "??", "\xD9\x85\xD8\xB1"},
    {"CJK", "\xE4\xB8\xAD\xE6\x96\x87", "????", "\xE4\xB8\xAD\xE6\x96\x87"},
    {"Hangul", "\xED\x95\x9C", "??", "\xED\x95\x9C"},
    {"fullwidth", "\xEF\xBC\xA1", "??", "\xEF\xBC\xA1"},
    {"emoji", "\xF0\x9F\x98\x80", "??", "\xF0\x9F\x98\x80"},
    {"heart, text", "\xE2\x9D\xA4", "?", "\xE2\x9D\xA4"},
    {"heart, FE0F", "\xE2\x9D\xA4\xEF\xB8\x8F", "??", "\xE2\x9D\xA4\xEF\xB8\x8F"},
    {"keycap", "1\xEF\xB8\x8F\xE2\x83\xA3", "1?", "1\xEF\xB8\x8F\xE2\x83\xA3"},
    {"flag", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", "??", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"},
    {"flag and one", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xAB", "????",
     "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xAB"},
    {"ZWJ", "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9", "????",
     "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9"},
    {"joiners",
     "a\xE2\x80\x8B\xE2\x80\x8C"
     "b",
     "ab",
     "a\xE2\x80\x8B\xE2\x80\x8C"
     "b"},
    {"marks", "e\xCC\x81n\xCC\x83", "\x82\xA4", "e\xCC\x81n\xCC\x83"},
    {"C1 control",
     "a\xC2\x85"
     "b",
     "a?b", "a?b"},
    {"code page 437", "\x82t\xE9", "\x82t\xE9", "\xC3\xA9t\xCE\x98"},
    // Tabs after wide characters, marks, flags and an emoji of FE0F.
    {"tab after CJK", "\xE4\xB8\xAD\tb", "??      b", "\xE4\xB8\xAD      b"},
    {"tab after three",
     "\xE4\xB8\xAD"
     "a\tb",
     "??a     b",
     "\xE4\xB8\xAD"
     "a     b"},
    {"tab after a mark", "e\xCC\x81\tb", "\x82       b", "e\xCC\x81       b"},
    {"tab after a flag", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\tb", "??      b",
     "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA      b"},
    {"tab after FE0F", "\xE2\x9D\xA4\xEF\xB8\x8F\tb", "??      b",
     "\xE2\x9D\xA4\xEF\xB8\x8F      b"},
    {"tab after a keycap", "1\xEF\xB8\x8F\tb", "1?      b", "1\xEF\xB8\x8F      b"},
    {"tab after code page 437", "\xE9\xE9\tb", "\xE9\xE9      b", "\xCE\x98\xCE\x98      b"},
};

TEST(TextReader, EachScriptInBothEncodingsAtEveryBlockSize) {
    for (const script_case& row : scripts) {
        SCOPED_TRACE(row.name);
        for (std::size_t block = 1; block <= row.source.size() + 2; ++block) {
            EXPECT_EQ(read_all(row.source + "\n", {}, block),
                      (read_result{{row.cp437}, err::input_past_end}))
                << "block " << block;
            EXPECT_EQ(read_all(row.source + "\n", {text_encoding::automatic, 8, true}, block),
                      (read_result{{row.utf8}, err::input_past_end}))
                << "block " << block;
        }
    }
}

TEST(TextReader, CharactersOfInvalidUtf8AndOfForcedEncodings) {
    const text_options as_utf8{text_encoding::utf8, 8, true};
    EXPECT_EQ(read_all("\xE4\xB8\xAD\xFF\tb\n", as_utf8).lines, lines{"\xE4\xB8\xAD?     b"});
    const text_options as_cp437{text_encoding::cp437, 8, true};
    EXPECT_EQ(read_all("\xC3\xA9\tb\n", as_cp437).lines,
              lines{"\xE2\x94\x9C\xE2\x8C\x90      b"}); // ├⌐: the bytes C3 A9
}

} // namespace
} // namespace fanfoldr

namespace fanfoldr {
namespace {

// Kept for the paper, a form feed is its byte, and the columns after it count from it: a tab
// goes to the stop of its own part, and a backspace at the part's start has nothing to strike.
TEST(TextReader, FormFeedsKeptCountTheirPartsColumnsAfresh) {
    for (const text_options options : {text_options{text_encoding::automatic, 8, false, true},
                                       text_options{text_encoding::automatic, 8, true, true},
                                       text_options{text_encoding::cp437, 4, false, true}}) {
        const std::string stop(static_cast<std::size_t>(options.tab_size), ' ');
        EXPECT_EQ(read_all("abc\f\tx\n\fy\bz\n\f\f\n", options).lines,
                  (lines{"abc\f" + stop + "x", "\fz", "\f\f"}))
            << options.tab_size;
    }
    EXPECT_EQ(read_all("a\fb\n").lines, lines{"a b"}); // blanked unless kept
    // A line read again as code page 437 from its start meets its form feeds afresh, so an
    // overstrike before the first strikes a whole character.
    EXPECT_EQ(read_all("\xC3\x9F\by zzz\f\xC3\xA9\xFF\n", {text_encoding::automatic, 8, true, true})
                  .lines,
              lines{"\xE2\x94\x9Cy zzz\f\xE2\x94\x9C\xE2\x8C\x90\xC2\xA0"});
}

} // namespace
} // namespace fanfoldr

namespace fanfoldr {
namespace {

// What the reader tells of each line besides its bytes: whether it is plain ASCII, its cells
// when it knows them, and its code page 437 bytes when asked for them: a byte a cell, and
// whether each is a character.
struct told_line {
    std::string line;
    bool ascii = false;
    std::optional<std::size_t> cells;
    std::optional<std::string> cp437;
    bool by_bytes = false;
    friend bool operator==(const told_line&, const told_line&) = default;
    friend void PrintTo(const told_line& told, std::ostream* out) {
        *out << ::testing::PrintToString(told.line) << (told.ascii ? " ascii" : "") << " cells "
             << (told.cells ? std::to_string(*told.cells) : "unknown") << " cp437 "
             << (told.cp437 ? ::testing::PrintToString(*told.cp437) : "none")
             << (told.by_bytes ? " by bytes" : "");
    }
};

std::vector<told_line> read_told(const std::string& bytes, text_options options,
                                 std::size_t block) {
    memory_files fs;
    fs.files["/work/s.txt"] = bytes;
    const file_system ops = fs.seam();
    const file_handle file = *ops.open("/work/s.txt", open_mode::read, io_step::open_source);
    std::vector<told_line> told;
    text_reader reader = open_text(ops, file, options, block);
    while (!source_at_end(reader)) {
        const std::string_view line = read_source_line(reader);
        told_line one{std::string(line), line_is_ascii(reader), line_cells(reader), std::nullopt};
        if (const std::optional<std::string_view> bytes = line_in_cp437_cells(reader)) {
            volatile char last = bytes->data()[bytes->size() + line_read_slack - 1];
            (void)last;
            one.cp437 = std::string(*bytes);
            one.by_bytes = line_in_cp437(reader).has_value();
        }
        told.push_back(one);
    }
    ops.close(file);
    return told;
}

// The code page 437 line that the reader makes as it reads, in one pass, is the one that
// cp437_of_characters makes of the line's characters, a byte a cell, and a byte a character
// where that says so; a line of plain ASCII is told so and needs none; and the cells it counts
// are those the paper would count. Each row is
// read at every block size, so that each byte falls at a block's end (the general path) and inside
// a block (the common one); and each special byte is put at each place of a line around the sixteen
// bytes the scans take at a step.
TEST(TextReader, CodePage437LinesAsTheCharactersAreRead) {
    std::vector<std::string> rows = {
        "caf\xC3\xA9 na\xC3\xAFve \xC3\x9C"
        "ber \xE2\x94\x80\xE2\x96\x91",
        "caf\x82 na\x8bve \xb0\xb1\xb2 \xff",   // code page 437 bytes, a no-break space
        "\xC2\xA0 no-break",                    // a blank in code page 437: no byte a character
        "\xE2\x80\xA6 and \xE4\xB8\xAD",        // three dots; a wide character
        "e\xCC\x81 \xC2\x85 \x1B[1mbold\x1B[m", // a mark; C1; escapes
        "ab\bc x\b_ \t\xC3\xA9\tq",             // overstrikes, tabs
        "\xCE\xA9\xD0\x96 \xF0\x9F\x98\x80",    // Greek and Cyrillic: "?"; an emoji
        "ok \xC3\xA9 then \xFF\xFE bad",        // read again as code page 437
        // A flag, a keycap, an emoji of FE0F; a mark first, wide characters, a joiner.
        "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\t1\xEF\xB8\x8F \xE2\x9D\xA4\xEF\xB8\x8F",
        "\xCC\x81 a mark first, \xE4\xB8\xAD\xE6\x96\x87\t\xE2\x80\x8B",
        // Two marks, a mark after an unknown letter and after a tab; a keycap; a ZWJ sequence.
        "n\xCC\x83\xCC\x81 \xD0\x96\xCC\x81 \t\xCC\x81x #\xEF\xB8\x8F\xE2\x83\xA3 "
        "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9 \xC3\xA9\xCC\x81",
    };
    for (const unsigned char special : {'\t', '\r', '\x0C', '\0', '\x7F', '\x1B', '\x08', '\x1A'})
        for (std::size_t at = 0; at <= 34; ++at) {
            std::string row(34, 'x');
            row.insert(at, 1, static_cast<char>(special));
            rows.push_back(row);
            rows.push_back(row + "\xC3\xA9");
        }
    for (std::size_t at = 0; at <= 34; ++at)
        rows.push_back(std::string(at, 'x') + "\xC3\xA9" + std::string(34 - at, 'y'));
    const text_options options{.characters = true, .dotted_ellipsis = true, .cp437_lines = true};
    for (const std::string& row : rows) {
        const std::string source = "first\n" + row + "\nlast " + row + "\r\n";
        const std::vector<told_line> general = read_told(source, options, 1);
        for (const told_line& told : general) {
            SCOPED_TRACE(::testing::PrintToString(told));
            const bool plain = std::all_of(told.line.begin(), told.line.end(), [](char c) {
                return static_cast<unsigned char>(c) < 0x80;
            });
            EXPECT_TRUE(plain || !told.ascii);
            std::string bytes(told.line.size() + line_read_slack, '\0');
            const cp437_text text = cp437_of_characters(told.line, bytes.data());
            // Made unless plain, or unless bytes went from between characters (an escape, an
            // overstrike, a form feed), which leaves the cells unknown too.
            EXPECT_EQ(told.cp437.has_value(), !told.ascii && told.cells.has_value());
            EXPECT_EQ(told.cp437.value_or(""), told.cp437 ? bytes.substr(0, text.size) : "");
            EXPECT_EQ(told.by_bytes, told.cp437 && text.byte_a_character);
            const auto* p = reinterpret_cast<const unsigned char*>(told.line.data());
            EXPECT_EQ(told.cells.value_or(0),
                      told.cells ? count_cells(p, p + told.line.size()) : 0);
            EXPECT_EQ(told.cp437.value_or("").size(), told.cp437 ? *told.cells : 0);
        }
        for (std::size_t block = 2; block <= source.size() + 1; ++block)
            EXPECT_EQ(read_told(source, options, block), general)
                << ::testing::PrintToString(row) << ", block " << block;
    }
}

} // namespace
} // namespace fanfoldr

namespace fanfoldr {
namespace {

// The pictures of a text in code page 437, through the paper run as the option run feeds it,
// with the reader's code page 437 lines or without them.
std::pair<std::string, std::string> cp437_pictures(const std::string& text, bool cp437_lines,
                                                   bool wrapped, std::int16_t start_column,
                                                   int width) {
    memory_files fs;
    fs.files["/work/s.txt"] = text;
    const file_system ops = fs.seam();
    const file_handle file = *ops.open("/work/s.txt", open_mode::read, io_step::open_source);
    text_reader reader = open_text(ops, file,
                                   {.characters = true,
                                    .form_feeds = true,
                                    .dotted_ellipsis = true,
                                    .cp437_lines = cp437_lines});
    form_feed_lines source{reader};
    output_file ans;
    output_file asc;
    testing::open_output(ans, ops, "/work/s.ans");
    testing::open_output(asc, ops, "/work/s.asc");
    no_sheet none;
    const picture_form form{picture_encoding::cp437, false, {}, cp437_of_characters};
    if (wrapped)
        write_wrapped_paper(source, ans, asc, start_column, {width}, none, form);
    else
        write_paper(source, ans, asc, start_column, {width}, none, form);
    close_output(ans);
    close_output(asc);
    ops.close(file);
    return {fs.files["/work/s.ans"], fs.files["/work/s.asc"]};
}

// The paper lines of a line made of the reader's code page 437 bytes, cut by its cells, are the
// paper lines of its characters made code page 437 one by one: wide characters at the edge,
// marks, flags, keycaps, blanks at a break and characters of no cell before the text.
TEST(TextReader, CodePage437LinesLayOutAsTheirCharactersDo) {
    const std::string zhong = "\xE4\xB8\xAD", acute = "\xCC\x81",
                      flag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";
    std::string text;
    for (int i = 0; i < 40; ++i) {
        std::string line = i % 3 == 0 ? acute : "";
        for (int word = 0; word < 4 + i % 9; ++word)
            line += std::string(1 + (i + word) % 5, 'a' + word % 26) +
                    (word % 2 ? zhong : "e" + acute) +
                    (word % 4 == 3 ? flag + "1\xEF\xB8\x8F" : "") + (word % 3 ? " " : "\xC2\xA0");
        text += line + "\n";
    }
    for (const bool wrapped : {true, false})
        for (const std::int16_t start_column : {1, 2})
            for (const int width : {20, 21, 69})
                EXPECT_EQ(cp437_pictures(text, true, wrapped, start_column, width),
                          cp437_pictures(text, false, wrapped, start_column, width))
                    << (wrapped ? "wrapped" : "cut") << ", column " << start_column << ", width "
                    << width;
}

} // namespace
} // namespace fanfoldr

namespace fanfoldr {
namespace {

// Text with a NUL after each character, as UTF-16 writes it, reads as the text without them,
// wherever a line end, an end mark or a lone character falls among the sixteen bytes that are
// closed up at a step, and at every phase of the pairs.
TEST(TextReader, ANulAfterEachCharacterIsClosedUp) {
    for (const std::string& stop :
         {std::string("\n"), std::string("\r\n"), std::string("\r"), std::string("\x1A"),
          std::string("\t"), std::string("\xC3\xA9")})
        for (std::size_t at = 0; at <= 40; ++at) {
            const std::string text = std::string(at, 'a') + stop + std::string(40 - at, 'b') + "\n";
            std::string wide;
            for (const char c : text) wide += {c, '\0'};
            for (const std::string& before : {std::string(), NUL, std::string("x")})
                for (const std::size_t block : {std::size_t{13}, std::size_t{4096}})
                    EXPECT_EQ(read_all(before + wide, {}, block),
                              read_all((before == NUL ? "" : before) + text, {}, block))
                        << ::testing::PrintToString(before + wide) << ", block " << block;
        }
}

} // namespace
} // namespace fanfoldr
