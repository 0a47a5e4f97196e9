/*
 * Pins the bytes write_paper puts into its two pictures, the coloured ANS and the plain ASC, and
 * the arithmetic that cuts a line to the text column. Sources reach it in two ways: run_paper
 * sends bytes through the real reader and files held in memory, while run_listed feeds lines
 * straight from a vector, which also allows other column widths and longer lines. Both return the
 * same result type, so the two routes can be compared picture for picture. The later tests turn
 * from bytes to UTF-8 cells, checking single cuts first, then wrapping of whole lines against
 * wrapping of pieces, and last a full UTF-8 picture.
 */
#include "base/run_error.hpp"
#include "paper/furniture.hpp"
#include "paper/writer.hpp"
#include "support/memory_files.hpp"
#include "support/open_output.hpp"
#include "support/picture_sizes.hpp"
#include "support/source_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace fanfoldr {
namespace {

using fanfoldr::testing::open_source;

using testing::memory_files;
using testing::open_output;

// Pictures hold whatever reached the files, also after a failed run. The error is 0 for a run that
// finished, and truncated stays 0 when write_paper throws, as its count is then never assigned.
struct paper_result {
    std::string ans;
    std::string asc;
    std::int64_t truncated = 0;
    int error = 0;
};

// A whole run at the default width: opens the source and both pictures, writes, closes. A
// run_error from any of these steps is turned into its number, so a test can look at the error and
// at the partial pictures together.
paper_result run_paper(const std::string& source, std::int16_t start_column) {
    memory_files fs;
    fs.files["/work/S.TXT"] = source;
    const file_system ops = fs.seam();
    paper_files files;
    paper_result result;
    try {
        open_source(files.source, ops, "/work/S.TXT");
        open_output(files.ans, ops, "/work/S.ANS");
        open_output(files.asc, ops, "/work/S.ASC");
        result.truncated = write_paper(files, start_column);
        // The closes belong inside the try: output is buffered, so a close can still write, and a
        // failure there has to be recorded like one from write_paper.
        close_source(files.source);
        close_output(files.ans);
        close_output(files.asc);
    } catch (const run_error& e) {
        result.error = e.number();
        // The run may have stopped with none, some or all of the three files open, so the cleanup
        // has to cope with each of these states and must not throw over the error already
        // recorded.
        close_paper_quietly(files);
    }
    // Holds on both paths: a finished run closed its files above, a stopped one in the handler.
    // The pictures are read after this point because bytes still in a buffer are not yet in the
    // file.
    EXPECT_TRUE(fs.open_handles.empty());
    result.ans = fs.files["/work/S.ANS"];
    result.asc = fs.files["/work/S.ASC"];
    return result;
}

std::string times(std::size_t n, char c) {
    return std::string(n, c);
}

TEST(PaperWriter, WorkedExampleByteForByte) {
    const paper_result got = run_paper("Hello\r\nWorld\r\n", 1);
    const std::string rule = times(69, '\xc4');
    const std::string top = "\xda\xc4\xc4\xc4\xc2" + rule + "\xc2\xc4\xc4\xc4\xbf";
    // Both words have five characters, so one pad of 64 fills either line up to the column's 69.
    const std::string pad = times(64, ' ');
    const std::string asc = top + "\r\n" +                           //
                            "\xb3   |Hello" + pad + "|   \xb3\r\n" + //
                            "\xb3 o |World" + pad + "| o \xb3\r\n" + //
                            "\xc0\xc4\xc4\xc4\xc1" + rule + "\xc1\xc4\xc4\xc4\xd9\r\n";
    // The prologue takes 17 bytes and the top edge 93 (8 of colour, 79 of edge, 4 of reset, CR
    // LF), so the first text line starts at byte 110. Each line after it, the bottom edge too,
    // takes 109: colour 8, margin 5, colour 8, text 69, colour 8, margin 5, reset 4, CR LF 2. The
    // later tests index by these numbers.
    const std::string ans =
        "\x1b[0m\x1b[2J\x1b[24;0H\r\n"
        "\x1b[30;47m" +
        top + "\x1b[0m\r\n" + "\x1b[30;47m\xb3   |\x1b[30;46mHello" + pad +
        "\x1b[30;47m|   \xb3\x1b[0m\r\n" + "\x1b[30;47m\xb3 o |\x1b[30;46mWorld" + pad +
        "\x1b[30;47m| o \xb3\x1b[0m\r\n" + "\x1b[30;47m\xc0\xc4\xc4\xc4\xc1\x1b[30;46m" + rule +
        "\x1b[30;47m\xc1\xc4\xc4\xc4\xd9\x1b[0m\r\n";
    EXPECT_EQ(got.error, 0);
    // The sizes are compared with the shared table as well, which ties that table to a picture
    // spelled out in full: 4 lines of 81 bytes make 324 for ASC, and 110 + 3 * 109 make 437 for
    // ANS.
    EXPECT_EQ(got.asc.size(), testing::hello_pictures.asc);
    EXPECT_EQ(got.ans.size(), testing::hello_pictures.ans);
    EXPECT_EQ(got.asc, asc);
    EXPECT_EQ(got.ans, ans);
    EXPECT_EQ(got.truncated, 0);
}

TEST(PaperWriter, SizesStripesAndHolesFollowTheLineNumber) {
    for (std::size_t lines = 1; lines <= 12; ++lines) {
        std::string source;
        for (std::size_t i = 0; i < lines; ++i) source += "line\r\n";
        const paper_result got = run_paper(source, 1);
        ASSERT_EQ(got.ans.size(), testing::converted(lines).ans);
        ASSERT_EQ(got.asc.size(), testing::converted(lines).asc);
        // Runs one past the text lines because the bottom edge takes the next number and its
        // stripe colour, but has no tractor hole to check.
        for (std::size_t n = 1; n <= lines + 1; ++n) {
            const std::string ans_line = got.ans.substr(110 + 109 * (n - 1), 109);
            const std::string expected_colour = n % 5 == 0 ? "\x1b[30;47m" : "\x1b[30;46m";
            // Byte 13 is where the column's own colour begins, after the 8 bytes of the margin's
            // colour and the 5 of the margin.
            EXPECT_EQ(ans_line.substr(13, 8), expected_colour) << "line " << n;
            if (n <= lines) {
                const char hole = n % 2 == 0 ? 'o' : ' ';
                EXPECT_EQ(got.asc[81 * n + 2], hole);
                EXPECT_EQ(got.asc[81 * n + 76], hole);
            }
        }
    }
    // Four lines: the bottom edge is line 5, so its rule lies on white.
    const paper_result four = run_paper("a\rb\rc\rd\r", 1);
    EXPECT_EQ(four.ans.substr(110 + 109 * 4 + 13, 8), BAR_WHITE);
}

// One line cut at one start column. Truncated refers to the right edge alone: characters dropped
// before the start column do not count, so {70, 70} shows one character and is not truncated.
struct cut_case {
    std::int16_t start_column;
    std::size_t length;
    std::size_t shown; // characters that land in the text column
    bool truncated;
};

TEST(PaperWriter, CutAtTheStartColumnAndCountTruncatedLines) {
    // Pairs sit on either side of the edge: from column 5 a line of 73 leaves 73 - 4 = 69
    // characters and just fits, while 74 leaves 70, one too many.
    const cut_case cases[] = {
        {1, 69, 69, false}, {1, 70, 69, true}, {5, 73, 69, false}, {5, 74, 69, true},
        {10, 3, 0, false},  {1, 0, 0, false},  {70, 70, 1, false}, {2, 70, 69, false},
    };
    for (const cut_case& c : cases) {
        std::string line;
        // A run of 90 different printable characters makes a cut that is off by one show up as
        // different text, which a line of one repeated letter would hide.
        for (std::size_t i = 0; i < c.length; ++i) line += static_cast<char>('!' + i % 90);
        const paper_result got = run_paper(line + "\r\n", c.start_column);
        SCOPED_TRACE(::testing::Message() << "start " << c.start_column << " length " << c.length);
        ASSERT_EQ(got.error, 0);
        const std::string text = got.asc.substr(81 + 5, 69);
        // The start is held to the line's length because substr throws when its position lies past
        // the end: start 10 on a line of 3 gives position 3 and an empty text.
        const std::string expected =
            line.substr(std::min<std::size_t>(line.size(), c.start_column - 1), c.shown);
        EXPECT_EQ(text, expected + times(69 - c.shown, ' '));
        // In ANS the text begins 21 bytes into its line: margin colour 8, margin 5, column colour
        // 8.
        EXPECT_EQ(got.ans.substr(110 + 21, 69), text);
        EXPECT_EQ(got.truncated, c.truncated ? 1 : 0);
    }
}

// A tab is not expanded and a bare LF does not end the line, so the six source bytes fill six
// places and the picture keeps the size of a plain one-line picture.
TEST(PaperWriter, ControlBytesPassThroughAsOneCharacterEach) {
    const paper_result got = run_paper("a\tb\nc\x1b\r\n", 1);
    EXPECT_EQ(got.asc.substr(86, 6), "a\tb\nc\x1b");
    EXPECT_EQ(got.asc.size(), testing::converted(1).asc);
}

// The start column is checked when there is text to cut, not before the run: three empty lines
// pass with column 0, whereas the first line with a character raises the error.
TEST(PaperWriter, StartColumnBelowOneStopsAtTheFirstNonEmptyLine) {
    const paper_result empty_only = run_paper("\r\n\r\n\r\n", 0);
    EXPECT_EQ(empty_only.error, 0);
    EXPECT_EQ(empty_only.asc.size(), testing::converted(3).asc);

    const paper_result stops = run_paper("\r\nx\r\n", 0);
    EXPECT_EQ(stops.error, err::illegal_function_call);
    // Prologue, top edges and the empty first line made it out; nothing after.
    EXPECT_EQ(stops.ans.size(), testing::stopped_after(1).ans);
    EXPECT_EQ(stops.asc.size(), testing::stopped_after(1).asc);

    // The very first line stops this run, yet the prologue and top edges are in the files, since
    // they are written before any line is cut.
    const paper_result at_once = run_paper("x", -3);
    EXPECT_EQ(at_once.error, err::illegal_function_call);
    EXPECT_EQ(at_once.ans.size(), testing::stopped_after(0).ans);
    EXPECT_EQ(at_once.asc.size(), testing::stopped_after(0).asc);
}

// The reader raises the error on its first read, as the end mark leaves no line at all. The top
// edges are out by then, so both files hold those and no bottom edge.
TEST(PaperWriter, SourceOfOnlyAnEndMarkGivesTopEdgesAndStops) {
    const paper_result got = run_paper("\x1a", 1);
    EXPECT_EQ(got.error, err::input_past_end);
    EXPECT_EQ(got.ans.size(), testing::stopped_after(0).ans);
    EXPECT_EQ(got.asc.size(), testing::stopped_after(0).asc);
}

// The test is length minus start column against 68, the largest difference that still fits: 69 - 1
// = 68 fits, 70 - 1 = 69 does not. Negative start columns reach the same boundary with an empty
// line: 0 + 68 fits, 0 + 69 is past the edge.
TEST(PaperWriter, TruncationTestIsTakenInSixteenBits) {
    EXPECT_FALSE(is_truncated(0, 1));
    EXPECT_TRUE(is_truncated(32767, 1));
    EXPECT_TRUE(is_truncated(0, -69));
    EXPECT_FALSE(is_truncated(0, -68));
    // 0 - (-32768) wraps to -32768 in 16 bits: not past the edge.
    EXPECT_FALSE(is_truncated(0, -32768));
}

// Lines from memory, each with the readable bytes after it that every source gives.
struct listed_lines {
    std::vector<std::string> lines;
    std::size_t next = 0;
    // Owns the bytes behind the view that read_source_line returns, so a line is good until the
    // next read replaces it.
    std::string held;
};

// write_paper is a template for such sources and finds this pair of functions through the
// argument's type, so they must stay in the namespace of listed_lines. The index is not checked:
// the list needs at least one line, and the end test must come before each further read.
std::string_view read_source_line(listed_lines& source) {
    // The filler is visible on purpose: a writer that took the bytes past the view for text would
    // put '#' into the picture, and the comparison with the reader's run would fail.
    source.held = source.lines[source.next++] + std::string(line_read_slack, '#');
    return std::string_view(source.held).substr(0, source.held.size() - line_read_slack);
}

bool source_at_end(listed_lines& source) {
    return source.next == source.lines.size();
}

// The counterpart of run_paper without a reader. It lets a run_error through to the caller, which
// the test of start column 0 relies on, so error stays 0 in what it returns.
paper_result run_listed(std::vector<std::string> lines, std::int16_t start_column,
                        paper_width width) {
    memory_files fs;
    const file_system ops = fs.seam();
    listed_lines source{std::move(lines), 0, {}};
    output_file ans;
    output_file asc;
    open_output(ans, ops, "/work/S.ANS");
    open_output(asc, ops, "/work/S.ASC");
    paper_result result;
    result.truncated = write_paper(source, ans, asc, start_column, width);
    close_output(ans);
    close_output(asc);
    result.ans = fs.files["/work/S.ANS"];
    result.asc = fs.files["/work/S.ASC"];
    return result;
}

TEST(PaperWriter, AnySourceGivesTheSamePicturesAsTheReader) {
    // The line of 75 is past the edge from both start columns, with 75 and then 73 characters left
    // for 69 places, so the truncated counts compared below are not merely two zeros.
    const std::vector<std::string> lines = {"Hello", "", std::string(75, 'x'), "a\tb", "end"};
    std::string source;
    for (const std::string& line : lines) source += line + "\r\n";
    for (const std::int16_t start_column : {1, 3}) {
        const paper_result read = run_paper(source, start_column);
        const paper_result listed = run_listed(lines, start_column, {});
        EXPECT_EQ(listed.ans, read.ans);
        EXPECT_EQ(listed.asc, read.asc);
        EXPECT_EQ(listed.truncated, read.truncated);
    }
}

// A picture that nothing reads is not made, and the one beside it is the same; both can go, for
// a run that makes only its sheet. In every width and in a buffer too small for a line.
TEST(PaperWriter, ADiscardedPictureIsNotMadeAndTheOtherIsTheSame) {
    const std::vector<std::string> lines = {"Hello", "", std::string(140, 'x'), "a<b", "end"};
    for (const int columns : {69, 132}) {
        const paper_result both = run_listed(lines, 1, {columns});
        // With 64 bytes even the shortest line here, 81 bytes of ASC at width 69, cannot be
        // claimed in one piece, so lines have to cross from one buffer to the next.
        for (const std::size_t buffer : {std::size_t{64}, io_block_size}) {
            // 0 keeps ANS, 1 keeps ASC, and 2 discards both.
            for (const int kept : {0, 1, 2}) {
                memory_files fs;
                const file_system ops = fs.seam();
                listed_lines source{lines, 0, {}};
                output_file ans;
                output_file asc;
                // A buffer is rounded up to whole write units, so the unit must shrink along with
                // it; otherwise the 64 bytes asked for would grow to a full unit and the small
                // case would not be tested.
                const std::size_t unit = std::min(buffer, io_write_unit);
                open_output(ans, ops, "/work/S.ANS", buffer, unit);
                open_output(asc, ops, "/work/S.ASC", buffer, unit);
                if (kept != 0) discard_output(ans);
                if (kept != 1) discard_output(asc);
                // The count has to come out right even when neither picture is made, so it cannot
                // depend on laying out a line for a file.
                EXPECT_EQ(write_paper(source, ans, asc, 1, {columns}), both.truncated);
                close_output(ans);
                close_output(asc);
                EXPECT_EQ(fs.files["/work/S.ANS"], kept == 0 ? both.ans : "");
                EXPECT_EQ(fs.files["/work/S.ASC"], kept == 1 ? both.asc : "");
            }
        }
    }
}

// Every part of the picture scales with the column's width but the margins; the DOS width is
// the pictures of the reader's run, byte for byte.
TEST(PaperWriter, WidthScalesTheColumnAndTheEdges) {
    // 68 and 70 stand right beside the DOS width, to catch code that treats 69 as fixed or nearly
    // so.
    for (const int columns : {20, 68, 69, 70, 80, 132, 250}) {
        SCOPED_TRACE(::testing::Message() << "width " << columns);
        const auto n = static_cast<std::size_t>(columns);
        const std::string at_edge(n, 'e');
        const std::vector<std::string> lines = {
            "first", at_edge, at_edge + "!", "", std::string(400, 'w'), "last"};
        const paper_result got = run_listed(lines, 1, {columns});
        EXPECT_EQ(got.truncated, 2);
        // The parts that do not scale: two margins of 5 and CR LF make 12; ANS adds three colours
        // of 8 and a reset of 4, which makes 40. At 69 this gives the 81 and 109 used above.
        const std::size_t asc_line = n + 12;
        const std::size_t ans_line = n + 40;
        ASSERT_EQ(got.asc.size(), asc_line * (lines.size() + 2));
        ASSERT_EQ(got.ans.size(), static_cast<std::size_t>(ans_picture_bytes({columns}, 6)));
        const std::string rule = times(n, '\xc4');
        EXPECT_EQ(got.asc.substr(0, asc_line),
                  "\xda\xc4\xc4\xc4\xc2" + rule + "\xc2\xc4\xc4\xc4\xbf\r\n");
        EXPECT_EQ(got.asc.substr(asc_line * 7),
                  "\xc0\xc4\xc4\xc4\xc1" + rule + "\xc1\xc4\xc4\xc4\xd9\r\n");
        // The border comes without its line end, hence n + 10 and not n + 12.
        EXPECT_EQ(top_border({columns}), got.asc.substr(0, n + 10));
        for (std::size_t k = 1; k <= lines.size(); ++k) {
            const std::string line = got.asc.substr(asc_line * k, asc_line);
            const std::string expected = lines[k - 1].substr(0, n);
            EXPECT_EQ(line.substr(5, n), expected + times(n - expected.size(), ' ')) << k;
            EXPECT_EQ(line.substr(0, 5), k % 2 == 0 ? HOLE_LEFT : PLAIN_LEFT) << k;
            EXPECT_EQ(line.substr(n + 5),
                      std::string(k % 2 == 0 ? HOLE_RIGHT : PLAIN_RIGHT) + "\r\n");
            const std::size_t ans_at =
                ans_picture_bytes({columns}, 0) - ans_line + ans_line * (k - 1);
            const std::string ans = got.ans.substr(ans_at, ans_line);
            EXPECT_EQ(ans.substr(13, 8), k % 5 == 0 ? BAR_WHITE : BAR_CYAN) << k;
            EXPECT_EQ(ans.substr(21, n), line.substr(5, n)) << k;
            EXPECT_EQ(ans.substr(21 + n), std::string(BAR_WHITE) + line.substr(n + 5, 5) +
                                              std::string(ATTR_RESET) + "\r\n");
        }
        // At this width the reader's route can draw the same lines, so the two must match byte for
        // byte.
        if (columns == TEXT_WIDTH) {
            std::string source;
            for (const std::string& line : lines) source += line + "\r\n";
            const paper_result read = run_paper(source, 1);
            EXPECT_EQ(got.ans, read.ans);
            EXPECT_EQ(got.asc, read.asc);
        }
    }
}

TEST(PaperWriter, WideColumnCutsAtTheStartColumn) {
    // Characters 5 to 136 fill 132 places; one more past them is cut and counted.
    std::string line;
    for (int i = 0; i < 137; ++i) line += static_cast<char>('!' + i % 90);
    const paper_result fits = run_listed({line.substr(0, 136)}, 5, {132});
    EXPECT_EQ(fits.truncated, 0);
    // A line of the 132 column is 144 bytes, so 144 is the start of the first text line and 5
    // skips its margin.
    EXPECT_EQ(fits.asc.substr(144 + 5, 132), line.substr(4, 132));
    const paper_result cut = run_listed({line}, 5, {132});
    EXPECT_EQ(cut.truncated, 1);
    EXPECT_EQ(cut.asc.substr(144 + 5, 132), line.substr(4, 132));
    // The error leaves run_listed uncaught: column 0 is refused for a line with text at any width,
    // as in run_paper.
    EXPECT_THROW(run_listed({"x"}, 0, {132}), run_error);
}

TEST(PaperWriter, LinesBeyondTheDosLimitAreMeasuredExactly) {
    // 16 bits would take 70000 - 1 as 4463, which still counts; 65600 - 1 would wrap to 63.
    EXPECT_TRUE(is_truncated(70000, 1));
    EXPECT_TRUE(is_truncated(65600, 1));
    EXPECT_TRUE(is_truncated(65600, 1, {132}));
    // The limit follows the width: at 132 the largest difference that fits is 131, so length 132
    // passes and 133 does not.
    EXPECT_FALSE(is_truncated(132, 1, {132}));
    EXPECT_TRUE(is_truncated(133, 1, {132}));
}

} // namespace
} // namespace fanfoldr

namespace fanfoldr {
namespace {

// Cuts by cells, worked out by hand for a column of 20 cells: wide characters take two, marks
// and joiners none, a flag two, U+FE0F makes an emoji of text two.
struct cell_cut_case {
    const char* name;
    std::string line;
    std::int16_t start_column;
    // Blanks owed at the left edge where it splits a wide character. They are not part of cells:
    // cutting a wide character in half gives lead 1, and the wide one and the letter after it
    // count 3.
    int lead;
    std::string text;
    int cells;
    bool truncated;
};

// These strings stay above the table: it is built from them while the program starts, and objects
// in one source file are initialised in the order they are defined. The runs of 19 and 18 letters
// leave one and two cells free in a column of 20.
const std::string a19(19, 'a'), a18(18, 'a');
const std::string zhong = "\xE4\xB8\xAD", wen = "\xE6\x96\x87", acute = "\xCC\x81";
const std::string flag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", heart = "\xE2\x9D\xA4",
                  fe0f = "\xEF\xB8\x8F", zwj = "\xE2\x80\x8D", man = "\xF0\x9F\x91\xA8";

// Start columns count cells, not characters: three wide characters take cells 1 to 6, so column 7
// begins with the fourth. A character that needs two cells where one is left is dropped whole,
// giving 19 cells and a truncated line. Joined emoji are not merged into one: three of them count
// 6.
const std::vector<cell_cut_case> cell_cuts = {
    {"ASCII", "Hello", 1, 0, "Hello", 5, false},
    {"ASCII past the edge", std::string(21, 'a'), 1, 0, std::string(20, 'a'), 20, true},
    {"ASCII from column 3", "Hello", 3, 0, "llo", 3, false},
    {"start beyond the line", zhong, 4, 0, "", 0, false},
    {"start beyond an ASCII line", "Hello", 7, 0, "", 0, false},
    {"Greek", "\xCE\x9A\xCE\xB1", 1, 0, "\xCE\x9A\xCE\xB1", 2, false},
    {"wide fills the edge", a18 + zhong, 1, 0, a18 + zhong, 20, false},
    {"wide at the edge is dropped", a19 + zhong, 1, 0, a19, 19, true},
    {"wide after the edge", a19 + "b" + zhong, 1, 0, a19 + "b", 20, true},
    {"the left edge halves a wide one", zhong + wen + "x", 2, 1, wen + "x", 3, false},
    {"the left edge after a wide one", zhong + wen + "x", 3, 0, wen + "x", 3, false},
    {"mark at the edge stays", a19 + "e" + acute, 1, 0, a19 + "e" + acute, 20, false},
    {"mark of a letter left of the column", "e" + acute + "x", 2, 0, "x", 1, false},
    {"flag", a18 + flag, 1, 0, a18 + flag, 20, false},
    {"flag past the edge", a19 + flag, 1, 0, a19, 19, true},
    {"heart as text", a19 + heart, 1, 0, a19 + heart, 20, false},
    {"heart as emoji at the edge", a19 + heart + fe0f, 1, 0, a19, 19, true},
    {"keycap at the edge", a19 + "1" + fe0f, 1, 0, a19, 19, true},
    {"ZWJ sequence", man + zwj + man + zwj + man, 1, 0, man + zwj + man + zwj + man, 6, false},
    {"ZWJ sequence across the edge", a18 + man + zwj + man, 1, 0, a18 + man + zwj, 20, true},
    {"CJK from column 7", zhong + zhong + zhong + wen, 7, 0, wen, 2, false},
};

TEST(CellCut, EachKindOfCharacterAtBothEdges) {
    for (const cell_cut_case& row : cell_cuts) {
        SCOPED_TRACE(row.name);
        // U+FE0F after the end must not widen the line's last character.
        std::string held = row.line;
        while (held.size() < row.line.size() + line_read_slack) held += fe0f;
        const paper_detail::cell_cut cut = paper_detail::cut_cells(
            std::string_view(held).substr(0, row.line.size()), row.start_column, 20);
        EXPECT_EQ(cut.lead, row.lead);
        EXPECT_EQ(std::string(cut.text), row.text);
        // Every cut, an empty one too, lies in its line, whose slack the picture reads past it.
        EXPECT_TRUE(cut.text.data() >= held.data() &&
                    cut.text.data() + cut.text.size() <= held.data() + row.line.size());
        // A line that surely fits leaves its cells uncounted.
        const auto* text = reinterpret_cast<const unsigned char*>(cut.text.data());
        EXPECT_EQ(cut.cells == paper_detail::unknown_cells
                      ? static_cast<int>(count_cells(text, text + cut.text.size()))
                      : cut.cells,
                  row.cells);
        EXPECT_EQ(cut.truncated, row.truncated);
    }
    EXPECT_THROW(paper_detail::cut_cells(zhong, 0, 20), run_error);
    // As in the picture runs, an empty line passes with a start column that a line with text is
    // refused for.
    EXPECT_EQ(paper_detail::cut_cells("", 0, 20).cells, 0);
}

// A line whose cells its source counted is laid out as the walk over its characters lays it out,
// at each start column and width: whole where it fits, a character of no cell before it left out.
TEST(CellCut, KnownCellsLayTheLineOutAsTheWalkDoes) {
    using paper_line = std::tuple<std::string, int, int, bool>;
    const auto cells_of = [](std::string_view text) {
        const auto* p = reinterpret_cast<const unsigned char*>(text.data());
        return count_cells(p, p + text.size());
    };
    for (const cell_cut_case& row : cell_cuts)
        for (const std::string& line : {row.line, acute + row.line, zwj + row.line})
            for (const int width : {3, 20, 40}) {
                const std::string held = line + std::string(line_read_slack, ' ');
                const std::string_view text = std::string_view(held).substr(0, line.size());
                // Lays the line out once with the count handed in and once without. Cells the
                // layout left unknown are counted here, so that a shortcut which skips counting
                // does not look like a different layout.
                const auto lay_out = [&](std::optional<std::size_t> cells) {
                    std::vector<paper_line> lines;
                    paper_detail::wrap_cells(
                        text, row.start_column, width,
                        [&](std::string_view cut, int lead, int cut_cells, bool plain) {
                            lines.emplace_back(std::string(cut), lead,
                                               cut_cells == paper_detail::unknown_cells
                                                   ? static_cast<int>(cells_of(cut))
                                                   : cut_cells,
                                               plain);
                        },
                        cells);
                    return lines;
                };
                EXPECT_EQ(lay_out(cells_of(text)), lay_out(std::nullopt))
                    << row.name << ", width " << width;
            }
}

// A line in pieces is wrapped as the whole line is, split at any character, from any start
// column: what joins to nothing at its start goes, from the first column too.
TEST(CellCut, APieceAtATimeLaysTheLineOutAsTheWholeLine) {
    using paper_line = std::tuple<std::string, int>;
    for (const cell_cut_case& row : cell_cuts)
        for (const std::string& line : {row.line, acute + row.line, zwj + row.line + row.line})
            for (const int width : {3, 20}) {
                const std::string held = line + std::string(line_read_slack, ' ');
                std::vector<paper_line> whole;
                paper_detail::wrap_cells(std::string_view(held).substr(0, line.size()),
                                         row.start_column, width,
                                         [&](std::string_view cut, int lead, int, bool) {
                                             whole.emplace_back(cut, lead);
                                         });
                // Two pieces, split after each character in turn.
                for (std::size_t at = 1; at < line.size(); ++at) {
                    // Bytes of the form 10xxxxxx continue a UTF-8 character. Skipping them puts
                    // each split at the start of a character, so a character of three bytes is
                    // never torn between the pieces.
                    if ((static_cast<unsigned char>(line[at]) & 0xC0) == 0x80) continue;
                    // Each piece gets blanks as its own slack. The bytes after the first piece
                    // therefore say nothing about the second, and a mark that widens or joins the
                    // character before the split can be learnt only by asking for the next piece.
                    const std::string first =
                        line.substr(0, at) + std::string(line_read_slack, ' ');
                    const std::string second = line.substr(at) + std::string(line_read_slack, ' ');
                    // Fresh for each split, so nothing held over from the last one can hide a
                    // mistake.
                    line_pieces pieces;
                    std::vector<paper_line> laid;
                    paper_detail::wrap_cell_pieces(
                        {std::string_view(first).substr(0, at), true}, row.start_column, width,
                        pieces,
                        [&] {
                            // The false says that no piece follows, which ends the line here.
                            return line_piece{std::string_view(second).substr(0, line.size() - at),
                                              false};
                        },
                        [&](std::string_view cut, int lead, int, bool) {
                            laid.emplace_back(cut, lead);
                        });
                    // Text and lead are compared; the cell count and the last flag of the callback
                    // are left out of both lists.
                    EXPECT_EQ(laid, whole)
                        << row.name << ", width " << width << ", split at " << at;
                }
            }
}

// The UTF-8 picture of two lines at width 20, byte for byte: the furniture in Unicode, a wide
// character in two cells, the left edge's half of one a blank.
TEST(PaperWriter, Utf8PictureByteForByte) {
    memory_files fs;
    const file_system ops = fs.seam();
    // From column 2 the first line loses half of its wide character: one blank for the other half,
    // the x, and 18 blanks make 20 cells. The second keeps b and a wide character, 3 cells in 4
    // bytes, so it needs 17 blanks; padding by bytes would give 16.
    listed_lines source{{zhong + "x", "ab" + zhong}, 0, {}};
    output_file ans;
    output_file asc;
    open_output(ans, ops, "/work/S.ANS");
    open_output(asc, ops, "/work/S.ASC");
    no_sheet none;
    const std::int64_t truncated =
        write_paper(source, ans, asc, 2, {20}, none, {picture_encoding::utf8, false});
    close_output(ans);
    close_output(asc);
    std::string rule;
    for (int i = 0; i < 20; ++i) rule += "\u2500";
    const std::string asc_expected =
        "\u250c\u2500\u2500\u2500\u252c" + rule + "\u252c\u2500\u2500\u2500\u2510\r\n" +
        "\u2502   | x" + std::string(18, ' ') + "|   \u2502\r\n" + "\u2502 o |b" + zhong +
        std::string(17, ' ') + "| o \u2502\r\n" + "\u2514\u2500\u2500\u2500\u2534" + rule +
        "\u2534\u2500\u2500\u2500\u2518\r\n";
    EXPECT_EQ(fs.files["/work/S.ASC"], asc_expected);
    const std::string W = "\x1b[30;47m", C = "\x1b[30;46m", R = "\x1b[0m";
    // With these options the picture starts at the top edge's colour, without the screen prologue
    // of the DOS pictures.
    const std::string ans_expected =
        W + "\u250c\u2500\u2500\u2500\u252c" + rule + "\u252c\u2500\u2500\u2500\u2510" + R +
        "\r\n" + W + "\u2502   |" + C + " x" + std::string(18, ' ') + W + "|   \u2502" + R +
        "\r\n" + W + "\u2502 o |" + C + "b" + zhong + std::string(17, ' ') + W + "| o \u2502" + R +
        "\r\n" + W + "\u2514\u2500\u2500\u2500\u2534" + C + rule + W +
        "\u2534\u2500\u2500\u2500\u2518" + R + "\r\n";
    EXPECT_EQ(fs.files["/work/S.ANS"], ans_expected);
    // Half a character lost at the left edge is not a truncation, just as characters before the
    // start column are not.
    EXPECT_EQ(truncated, 0);
}

} // namespace
} // namespace fanfoldr
