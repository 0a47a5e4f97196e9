// The screens a run leaves behind, compared cell by cell with the screens as drawn.
#include "drawn_screens.hpp"
#include "grid_text.hpp"
#include "screen/console.hpp"
#include "screen/title.hpp"
#include "screen/usage.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace fanfoldr {
namespace {

using testing::normal_run_colours;
using testing::normal_run_screen;
using testing::parse_drawing;
using testing::row_bytes;
using testing::row_colours;
using testing::row_glyphs;
using testing::usage_colours;
using testing::usage_screen;

// The trailing blank is written in yellow and shows as the last y of row 5 in the colour map.
constexpr std::string_view version = "03/04/95 ";

// Every row of the grid against a drawing and a colour map; rows not drawn are blank in light
// grey on black.
void expect_screen(const console& screen, std::string_view drawing, std::string_view colours) {
    // Characters and colours are compared separately. The glyph rows lose their trailing blanks,
    // while the colour rows keep a blank written in white or yellow, so text with one blank too
    // many is still caught.
    const auto text = parse_drawing(drawing);
    const auto map = parse_drawing(colours);
    for (int r = 1; r <= console_rows; ++r) {
        const auto drawn = text.find(r);
        EXPECT_EQ(row_glyphs(screen, r), drawn == text.end() ? "" : drawn->second) << "row " << r;
        const auto mapped = map.find(r);
        EXPECT_EQ(row_colours(screen, r), mapped == map.end() ? "" : mapped->second)
            << "colours of row " << r;
    }
}

// Plays the screen calls of a run in order on a fresh console and returns the result. The cursor
// is parked last because the calls before it leave it below their own text.
console normal_run(std::string_view rest, std::string_view stem, std::int64_t truncated) {
    const std::string name(stem);
    console screen;
    console_clear(screen);
    show_title(screen, version, rest);
    show_files(screen, name + ".TXT", name + ".ANS", name + ".ASC");
    show_truncation_warning(screen, truncated);
    park_cursor(screen);
    return screen;
}

TEST(Screens, NormalRunMatchesTheDrawnScreenCellByCell) {
    const console screen = normal_run("", "REPORT", 3);
    expect_screen(screen, normal_run_screen, normal_run_colours);
    EXPECT_EQ(screen.row, 23);
    EXPECT_EQ(screen.column, 1);
    EXPECT_FALSE(screen.pending_wrap);
    // Yellow on black stays the current pair after the run.
    EXPECT_EQ(screen.foreground, 14);
    EXPECT_EQ(screen.background, 0);
}

TEST(Screens, UsageScreenMatchesTheDrawnScreenCellByCell) {
    console screen;
    console_clear(screen);
    show_title(screen, version, "");
    show_usage(screen);
    // The usage map covers its own rows; the title box keeps the colours of the normal run.
    const std::string title_colours(normal_run_colours.substr(0, normal_run_colours.find("\n 12")));
    expect_screen(screen, usage_screen, title_colours + std::string(usage_colours));
    EXPECT_EQ(screen.row, 22);
    EXPECT_EQ(screen.column, 1);
    EXPECT_FALSE(screen.pending_wrap);
}

TEST(Screens, UsageScreenIsTheSameUnderALongRest) {
    // A rest moved to row 7 stays clear of the help rows while it fits rows 7 to 9.
    console screen;
    console_clear(screen);
    // 240 characters are three full rows, so the rest fills rows 7 to 9 exactly, the longest that
    // stays clear of the help text in row 10.
    show_title(screen, version, std::string(240, 'R'));
    show_usage(screen);
    const auto text = parse_drawing(usage_screen);
    // The label stays behind on row 6 when the rest moves down.
    EXPECT_EQ(row_bytes(screen, 6), "  \xBA \xF5ystems  \xBA   Source:");
    for (int r = 7; r <= 9; ++r) EXPECT_EQ(row_bytes(screen, r), std::string(80, 'R'));
    // Rows 7 to 9 differ from the drawing here, so only the rows from 10 on are compared with it.
    for (int r = 10; r <= 25; ++r) {
        const auto drawn = text.find(r);
        EXPECT_EQ(row_glyphs(screen, r), drawn == text.end() ? "" : drawn->second) << "row " << r;
    }
    EXPECT_EQ(screen.row, 22);
    EXPECT_EQ(screen.column, 1);
}

// The colours can be longer than the bytes, because a coloured trailing blank keeps its letter
// while the byte text is trimmed.
struct row_expectation {
    int row;
    std::string bytes;   // code page 437, trailing blanks removed
    std::string colours; // letters as in row_colours
};

// Inputs for normal_run and the rows worth checking. Rows not listed are not looked at, unlike in
// expect_screen.
struct layout_case {
    const char* name;
    std::string rest;
    std::string stem;
    std::int64_t truncated;
    std::vector<row_expectation> rows;
    friend void PrintTo(const layout_case& c, std::ostream* out) { *out << c.name; }
};

std::string pad(std::size_t count) {
    return std::string(count, ' ');
}
std::string repeat(char letter, std::size_t count) {
    return std::string(count, letter);
}

const std::string box_row_6 = "  \xBA \xF5ystems  \xBA";
const std::string box_row_6_colours = "  WwWYYYYYYwwW";
// Corner, ten edge bytes and corner fill columns 3 to 14. A rest that moves to row 7 starts in
// column 1 and overwrites them.
const std::string box_row_7 = "  \xC8" + repeat('\xCD', 10) + "\xBC";
const std::string box_row_7_colours = "  WWWWWWWWWWWW";
// The label ends in column 25, so a rest begins in column 26 and 55 characters reach column 80
// exactly; the 56th forces the move to row 7.
const std::string source_label_colours = "   YYYYYYYy"; // columns 15 to 25
// Columns 1 to 24 are untouched and the white text with its blank ends in column 33. The count
// follows with a yellow blank on each side.
const std::string warning_colours = pad(24) + "WWWWWWWWw";
// These 22 columns follow the count. For a count of 1 the row ends in 24 + 9 + 3 + 22 = column 58;
// five digits make it 62.
const std::string lines_truncated_colours = "yYYYYYyYYYYyYYYYYYYYYY";

std::vector<layout_case> layout_cases() {
    // All three labels end in column 39, whatever their length, so a name starts in column 40 and
    // 41 characters end in column 80.
    const std::string n37(37, 'N'); // a name of 41 with its extension
    // One character more would need column 81, so the whole name goes to column 1 of the row below
    // its label.
    const std::string n38(38, 'N'); // 42
    // 80 characters fill the row below the label and the extension runs on into the next label's
    // row. That label starts further right, so the four characters stay visible.
    const std::string n80(80, 'N'); // 84
    return {
        {"EmptyRestShowsOnlyTheLogoWordOnRow6",
         "",
         "REPORT",
         0,
         {{6, box_row_6, box_row_6_colours}, {7, box_row_7, box_row_7_colours}}},
        {"RestFollowsSourceFromColumn18WithItsBlanks",
         "MORE WORDS  ",
         "REPORT",
         0,
         {{6, box_row_6 + "   Source: MORE WORDS",
           box_row_6_colours + source_label_colours + "YYYYyYYYYYyy"},
          {7, box_row_7, box_row_7_colours}}},
        {"RestOf55EndsInColumn80AndLeavesRow7Alone",
         repeat('R', 55),
         "REPORT",
         0,
         {{6, box_row_6 + "   Source: " + repeat('R', 55),
           box_row_6_colours + source_label_colours + repeat('Y', 55)},
          {7, box_row_7, box_row_7_colours},
          {8, "", ""}}},
        {"RestOf56MovesToRow7OverTheBoxEdge",
         repeat('R', 56),
         "REPORT",
         0,
         {{6, box_row_6 + "   Source:", box_row_6_colours + source_label_colours},
          {7, repeat('R', 56), repeat('Y', 56)},
          {8, "", ""}}},
        {"RestLongerThanARowContinuesOnRow8",
         repeat('R', 90),
         "REPORT",
         0,
         {{7, repeat('R', 80), repeat('Y', 80)}, {8, repeat('R', 10), repeat('Y', 10)}}},
        {"NamesOf41EndInColumn80",
         "",
         n37,
         0,
         {{12, pad(26) + "Source File: " + n37 + ".TXT",
           pad(26) + "WWWWWWwWWWWWw" + repeat('Y', 41)},
          {13, "", ""},
          {14, pad(26) + "ANSI Output: " + n37 + ".ANS",
           pad(26) + "WWWWwWWWWWWWw" + repeat('Y', 41)},
          {15, "", ""},
          {16, pad(25) + "ASCII Output: " + n37 + ".ASC",
           pad(25) + "WWWWWwWWWWWWWw" + repeat('Y', 41)},
          {17, "", ""}}},
        {"NamesOf42MoveBelowTheirLabels",
         "",
         n38,
         0,
         {{12, pad(26) + "Source File:", pad(26) + "WWWWWWwWWWWWw"},
          {13, n38 + ".TXT", repeat('Y', 42)},
          {14, pad(26) + "ANSI Output:", pad(26) + "WWWWwWWWWWWWw"},
          {15, n38 + ".ANS", repeat('Y', 42)},
          {16, pad(25) + "ASCII Output:", pad(25) + "WWWWWwWWWWWWWw"},
          {17, n38 + ".ASC", repeat('Y', 42)},
          {18, "", ""}}},
        {"NamesLongerThanARowAreOverwrittenByTheNextLabelOnly",
         "",
         n80,
         0,
         {{13, n80, repeat('Y', 80)},
          {14, ".TXT" + pad(22) + "ANSI Output:", "YYYY" + pad(22) + "WWWWwWWWWWWWw"},
          {15, n80, repeat('Y', 80)},
          {16, ".ANS" + pad(21) + "ASCII Output:", "YYYY" + pad(21) + "WWWWWwWWWWWWWw"},
          {17, n80, repeat('Y', 80)},
          {18, ".ASC", "YYYY"}}},
        {"CountOf1EndsInColumn58",
         "",
         "REPORT",
         1,
         {{20, pad(24) + "WARNING!  1  Lines were truncated.",
           warning_colours + "yYy" + lines_truncated_colours}}},
        {"CountOf32767EndsInColumn62",
         "",
         "REPORT",
         32767,
         {{20, pad(24) + "WARNING!  32767  Lines were truncated.",
           warning_colours + "yYYYYYy" + lines_truncated_colours}}},
        {"CountPastSixteenBitsIsShownWhole",
         "",
         "REPORT",
         40000,
         {{20, pad(24) + "WARNING!  40000  Lines were truncated.",
           warning_colours + "yYYYYYy" + lines_truncated_colours}}},
        {"CountOf0ShowsNothing", "", "REPORT", 0, {{20, "", ""}, {21, "", ""}}},
        {"NegativeCountShowsNothing", "", "REPORT", -1, {{20, "", ""}}},
    };
}

class ScreenLayout : public ::testing::TestWithParam<layout_case> {};

// Runs the whole screen sequence for each case, so a long rest or name is tested together with the
// text written after it.
TEST_P(ScreenLayout, RowsAndFinalCursor) {
    const layout_case& c = GetParam();
    const console screen = normal_run(c.rest, c.stem, c.truncated);
    for (const row_expectation& expected : c.rows) {
        EXPECT_EQ(row_bytes(screen, expected.row), expected.bytes) << "row " << expected.row;
        EXPECT_EQ(row_colours(screen, expected.row), expected.colours)
            << "colours of row " << expected.row;
    }
    // Wherever the text ran, the run parks the cursor at row 23, column 1.
    EXPECT_EQ(screen.row, 23);
    EXPECT_EQ(screen.column, 1);
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenLayout, ::testing::ValuesIn(layout_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The title must hand over the same cursor and colours whether the rest is empty, short or long,
// since the screens that follow start from there.
TEST(Screens, TitleEndsInYellowAtRow11Column7) {
    for (const std::string rest :
         {"", "X", "RRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRR"}) {
        console screen;
        console_clear(screen);
        show_title(screen, version, rest);
        EXPECT_EQ(screen.row, 11) << rest;
        EXPECT_EQ(screen.column, 7) << rest;
        EXPECT_FALSE(screen.pending_wrap) << rest;
        EXPECT_EQ(screen.foreground, 14) << rest;
        EXPECT_EQ(screen.background, 0) << rest;
    }
}

TEST(Screens, StatusLinesLeaveTheCursorBelowTheLastOne) {
    console screen;
    console_clear(screen);
    show_title(screen, version, "");
    show_files(screen, "REPORT.TXT", "REPORT.ANS", "REPORT.ASC");
    // The last name stands on row 16 and ends its line, which gives row 17. The warning on row 20
    // does the same and gives row 21.
    EXPECT_EQ(screen.row, 17);
    EXPECT_EQ(screen.column, 1);
    show_truncation_warning(screen, 3);
    EXPECT_EQ(screen.row, 21);
    EXPECT_EQ(screen.column, 1);
}

} // namespace
} // namespace fanfoldr
