// The console's rules for items, wrapping, line ends, scrolling and control bytes.
#include "grid_text.hpp"
#include "screen/console.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace fanfoldr {
namespace {

using namespace std::string_view_literals;

using testing::row_bytes;

std::string pad(std::size_t count) {
    return std::string(count, ' ');
}

// The text goes out in one write and so counts as one item: it wraps whole when it does not fit.
// Rows and columns count from 1.
void put(console& screen, int row, int column, std::string_view text) {
    console_locate(screen, row, column);
    console_write(screen, text);
}

// An action and the full state it must leave behind. The row texts are code page 437 bytes without
// trailing blanks, so a case that writes only blanks lists no row and shows its effect through the
// cursor.
struct console_case {
    const char* name;
    std::function<void(console&)> act;             // on a freshly cleared console
    std::vector<std::pair<int, std::string>> rows; // every other row stays blank
    // The cursor after the action. While a wrap is pending it still stands in column 80, so the
    // flag below is what tells a full row from a cursor merely moved there.
    int row;
    int column;
    bool pending_wrap = false;
    int bells = 0;
    // GoogleTest finds this by argument-dependent lookup and prints the name for a failing case.
    friend void PrintTo(const console_case& c, std::ostream* out) { *out << c.name; }
};

const std::string eighty(80, 'a');

// Values stand in field order: name, action, rows, cursor row, cursor column. A pending wrap and a
// bell count follow only where they differ from false and 0.
std::vector<console_case> console_cases() {
    return {
        // Items and wrapping.
        {"ItemThatFitsEndsInColumn80",
         [](console& s) { put(s, 1, 75, "ABCDEF"); },
         {{1, pad(74) + "ABCDEF"}},
         1,
         80,
         true},
        {"LongerItemStartsOnTheNextRow",
         [](console& s) { put(s, 1, 75, "ABCDEFG"); },
         {{2, "ABCDEFG"}},
         2,
         8},
        {"LongItemFromColumn1RunsOn",
         [](console& s) { put(s, 3, 1, eighty + "bcdef"); },
         {{3, eighty}, {4, "bcdef"}},
         4,
         6},
        {"PendingWrapThenCharacter",
         [](console& s) {
             // A character in column 80 does not move the cursor to the next row. The next write
             // does, so B lands in row 2, column 1.
             put(s, 1, 80, "A");
             console_write(s, "B");
         },
         {{1, pad(79) + "A"}, {2, "B"}},
         2,
         2},
        {"PendingWrapThenLongerItem",
         [](console& s) {
             // With a wrap pending, the longer item starts in row 2, column 1 and leaves the
             // cursor in column 3.
             put(s, 1, 80, "A");
             console_write(s, "BC");
         },
         {{1, pad(79) + "A"}, {2, "BC"}},
         2,
         3},
        {"PendingWrapThenLineEnd",
         [](console& s) {
             // The line end uses up the pending wrap. Taking the wrap and then the line end would
             // give row 3 instead of row 2.
             console_locate(s, 1, 80);
             console_write_line(s, "A");
         },
         {{1, pad(79) + "A"}},
         2,
         1},
        {"FullRowThenLineEndLeavesNoEmptyRow",
         [](console& s) {
             // Eighty characters fill row 1 and leave a wrap pending, which the line end turns
             // into a single move. So b follows directly in row 2.
             console_write_line(s, eighty);
             console_write_line(s, "b");
         },
         {{1, eighty}, {2, "b"}},
         3,
         1},
        {"EmptyItemKeepsThePendingWrap",
         [](console& s) {
             // An empty item has no character to place, so the cursor stays in column 80 and the
             // wrap stays pending.
             put(s, 1, 80, "A");
             console_write(s, "");
         },
         {{1, pad(79) + "A"}},
         1,
         80,
         true},
        {"EmptyLineIsALineEnd",
         [](console& s) {
             console_locate(s, 5, 5);
             console_write_line(s, "");
         },
         {},
         6,
         1},
        {"NumberIsOneItem",
         [](console& s) {
             // The item is a blank for the sign, five digits and a trailing blank, 7 in all. Only
             // columns 76 to 80 are left, so it moves whole to row 2 and ends with the cursor in
             // column 8.
             console_locate(s, 1, 76);
             console_write_number(s, 32767);
         },
         {{2, " 32767"}},
         2,
         8},

        // Scrolling: rows 1 to 24 scroll, row 25 never does.
        {"LineEndOnRow24Scrolls",
         [](console& s) {
             // The scroll drops row 1 and moves the rest of the window up: second goes from row 2
             // to 1 and last from 24 to 23. Row 25 keeps its text.
             put(s, 1, 1, "first");
             put(s, 2, 1, "second");
             put(s, 25, 1, "bottom");
             console_locate(s, 24, 1);
             console_write_line(s, "last");
         },
         {{1, "second"}, {23, "last"}, {25, "bottom"}},
         24,
         1},
        {"LineEndOnRow25ScrollsTheWindowAbove",
         [](console& s) {
             // A line end on row 25 moves the cursor up into the window, to the blank row 24 that
             // the scroll has just opened. The text on row 25 stays where it was written.
             put(s, 1, 1, "first");
             put(s, 24, 1, "above");
             console_locate(s, 25, 1);
             console_write_line(s, "bottom");
         },
         {{23, "above"}, {25, "bottom"}},
         24,
         1},
        {"ItemWrapOnRow24Scrolls",
         [](console& s) {
             // Six columns are left for seven characters, so the item wraps. There is no scrolling
             // row below 24, so the window moves up and the item starts on row 24 again.
             put(s, 2, 1, "second");
             put(s, 24, 75, "ABCDEFG");
         },
         {{1, "second"}, {24, "ABCDEFG"}},
         24,
         8},
        {"PendingWrapOnRow25ThenCharacter",
         [](console& s) {
             // The wrap from row 25 scrolls the window as a line end there does: B goes to row 24
             // while A stays in row 25, column 80.
             put(s, 2, 1, "second");
             put(s, 25, 80, "A");
             console_write(s, "B");
         },
         {{1, "second"}, {24, "B"}, {25, pad(79) + "A"}},
         24,
         2},

        // Control bytes.
        {"BellRingsAndMovesNothing",
         [](console& s) { put(s, 3, 3, "A\aB"); },
         {{3, "  AB"}},
         3,
         5,
         false,
         1},
        {"TabFromColumn1", [](console& s) { console_write(s, "\tX"); }, {{1, pad(8) + "X"}}, 1, 10},
        {"TabFromColumn5", [](console& s) { put(s, 1, 5, "\tX"); }, {{1, pad(8) + "X"}}, 1, 10},
        {"TabFromColumn9", [](console& s) { put(s, 1, 9, "\tX"); }, {{1, pad(16) + "X"}}, 1, 18},
        {"TabFromColumn73FillsToColumn80",
         [](console& s) {
             // The next stop would be column 81, so the tab fills columns 73 to 80 and leaves a
             // wrap pending, which sends X to row 2.
             put(s, 1, 73, "\t");
             console_write(s, "X");
         },
         {{2, "X"}},
         2,
         2},
        {"TabInColumn80LeavesAPendingWrap",
         [](console& s) { put(s, 1, 80, "\t"); },
         {},
         1,
         80,
         true},
        {"TabInAPendingWrapStartsTheNextRow",
         [](console& s) {
             // The wrap is taken first, then the tab runs from column 1 of row 2 to column 9. Its
             // blanks are trimmed from the row text.
             put(s, 1, 80, "A");
             console_write(s, "\t");
         },
         {{1, pad(79) + "A"}},
         2,
         9},
        {"LineFeedAndCarriageReturnEndLines",
         [](console& s) { console_write(s, "A\nB\rC"); },
         {{1, "A"}, {2, "B"}, {3, "C"}},
         3,
         2},
        {"LineFeedInAPendingWrapMovesOneRow",
         [](console& s) {
             // As with a written line end, the pending wrap and the line feed together make one
             // move, to row 2 and not to row 3.
             put(s, 1, 80, "A");
             console_write(s, "\n");
         },
         {{1, pad(79) + "A"}},
         2,
         1},
        {"VerticalTabHomes", [](console& s) { put(s, 10, 10, "\vH"); }, {{1, "H"}}, 1, 2},
        {"FormFeedClears",
         [](console& s) {
             // The form feed also homes the cursor: X lands in row 1, column 1, not in column 9
             // where the item began.
             put(s, 5, 1, "junk");
             put(s, 9, 9, "\fX");
         },
         {{1, "X"}},
         1,
         2},
        {"CursorRight", [](console& s) { put(s, 5, 5, "\x1c\x1cR"); }, {{5, pad(6) + "R"}}, 5, 8},
        {"CursorLeft", [](console& s) { put(s, 5, 5, "\x1dL"); }, {{5, pad(3) + "L"}}, 5, 5},
        {"CursorUp", [](console& s) { put(s, 5, 5, "\x1eU"); }, {{4, pad(4) + "U"}}, 4, 6},
        {"CursorDown",
         [](console& s) {
             // The literal is split because a hex escape takes in every hex digit that follows,
             // and D is one.
             put(s, 5, 5,
                 "\x1f"
                 "D");
         },
         {{6, pad(4) + "D"}},
         6,
         6},
        {"CursorDownReachesRow25WithoutScrolling",
         [](console& s) {
             // The first move reaches row 25 and the other two do nothing. Text still standing in
             // row 1 shows that cursor moves do not scroll.
             put(s, 1, 1, "first");
             put(s, 24, 1,
                 "\x1f\x1f\x1f"
                 "X");
         },
         {{1, "first"}, {25, "X"}},
         25,
         2},
        {"MovesStopAtTopLeft",
         [](console& s) {
             console_write(s, "\x1d\x1e"
                              "X");
         },
         {{1, "X"}},
         1,
         2},
        {"MovesStopAtBottomRight",
         [](console& s) {
             // Row 1 is filled only to prove that a move down from row 25 leaves the window
             // unscrolled.
             put(s, 1, 1, "first");
             put(s, 25, 80, "\x1c"); // one byte at a time: a longer item would wrap
             console_write(s, "\x1f");
         },
         {{1, "first"}},
         25,
         80},
        {"MoveRightClearsAPendingWrap",
         [](console& s) {
             // There is no column to the right, so the move only drops the pending wrap. B then
             // overwrites A in column 80 and makes a wrap pending again.
             put(s, 3, 80, "A");
             console_write(s, "\x1c");
             console_write(s, "B");
         },
         {{3, pad(79) + "B"}},
         3,
         80,
         true},
        {"MoveLeftClearsAPendingWrap",
         [](console& s) {
             // The move goes to column 79 and drops the wrap. B is written there, left of A, and
             // the cursor reaches column 80 with no wrap pending.
             put(s, 3, 80, "A");
             console_write(s, "\x1d");
             console_write(s, "B");
         },
         {{3, pad(78) + "BA"}},
         3,
         80},
        {"OtherControlBytesAreGlyphs",
         [](console& s) { console_write(s, "\x01\x08\x1b\x00\x7f\xff"sv); },
         {{1, std::string("\x01\x08\x1b\x00\x7f\xff"sv)}},
         1,
         7},

        // Locating.
        {"LocateClearsAPendingWrap",
         [](console& s) {
             // The second put locates before it writes. That drops the wrap, so B replaces A
             // instead of going to row 4.
             put(s, 3, 80, "A");
             put(s, 3, 80, "B");
         },
         {{3, pad(79) + "B"}},
         3,
         80,
         true},
        {"LocateClampsBelowTheGrid", [](console& s) { put(s, 0, -5, "A"); }, {{1, "A"}}, 1, 2},
        {"LocateClampsAboveTheGrid",
         [](console& s) { put(s, 99, 99, "Z"); },
         {{25, pad(79) + "Z"}},
         25,
         80,
         true},
        {"LocateRowAloneKeepsTheColumn",
         [](console& s) {
             // A coordinate passed as nullopt keeps its current value: row 9 is new, column 7 is
             // from the first call.
             console_locate(s, 3, 7);
             console_locate(s, 9, std::nullopt);
         },
         {},
         9,
         7},
        {"LocateColumnAloneKeepsTheRow",
         [](console& s) {
             console_locate(s, 3, 7);
             console_locate(s, std::nullopt, 12);
         },
         {},
         3,
         12},
    };
}

class ConsoleRules : public ::testing::TestWithParam<console_case> {};

// Plays one case on a cleared console and compares the whole grid, so a stray character in a row
// the case does not list fails too.
TEST_P(ConsoleRules, GridAndCursor) {
    const console_case& c = GetParam();
    console screen;
    console_clear(screen);
    c.act(screen);
    for (int r = 1; r <= console_rows; ++r) {
        // Stays empty for a row not listed, which matches a blank row because row_bytes trims
        // trailing blanks.
        std::string expected;
        for (const auto& [row, text] : c.rows)
            if (row == r) expected = text;
        EXPECT_EQ(row_bytes(screen, r), expected) << "row " << r;
    }
    EXPECT_EQ(screen.row, c.row);
    EXPECT_EQ(screen.column, c.column);
    EXPECT_EQ(screen.pending_wrap, c.pending_wrap);
    EXPECT_EQ(screen.bells_pending, c.bells);
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Console, ConsoleRules, ::testing::ValuesIn(console_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The text is the complete item: a minus or a blank, the digits, then a blank.
struct number_case {
    std::int64_t number;
    std::string text;
    friend void PrintTo(const number_case& c, std::ostream* out) { *out << c.number; }
};

class ConsoleNumbers : public ::testing::TestWithParam<number_case> {};

TEST_P(ConsoleNumbers, SignDigitsAndOneBlank) {
    console screen;
    console_clear(screen);
    console_write_number(screen, GetParam().number);
    // The trailing blank is part of the item: the cursor stands after it.
    EXPECT_EQ(row_bytes(screen, 1) + " ", GetParam().text);
    // The text for 0 has 3 characters, so the cursor must stand in column 4.
    EXPECT_EQ(screen.column, static_cast<int>(GetParam().text.size()) + 1);
}

// 40000 lies past the 16-bit range. The 64-bit minimum is included because its magnitude does not
// fit the signed type, so simply negating it would overflow.
INSTANTIATE_TEST_SUITE_P(Console, ConsoleNumbers,
                         ::testing::Values(number_case{0, " 0 "}, number_case{1, " 1 "},
                                           number_case{-1, "-1 "}, number_case{32767, " 32767 "},
                                           number_case{-32768, "-32768 "},
                                           number_case{40000, " 40000 "},
                                           number_case{std::numeric_limits<std::int64_t>::min(),
                                                       "-9223372036854775808 "}));

// Every painter shows the same events: a flood of bells rings a few times, and a painting takes
// what it shows off the console, so the next shows it no more.
TEST(ConsoleEvents, BellsAreCappedAndEachPaintingTakesTheEvents) {
    console screen;
    // A console that was never cleared has no clear to report.
    EXPECT_EQ(pending_events(screen), (console_events{false, 0}));
    console_clear(screen);
    console_write(screen, std::string(100, '\a'));
    // Looking leaves the events in place: the take below still gets the same clear and the same 8
    // bells.
    EXPECT_EQ(pending_events(screen), (console_events{true, most_bells}));
    EXPECT_EQ(most_bells, 8);
    EXPECT_EQ(take_pending_events(screen), (console_events{true, most_bells}));
    EXPECT_EQ(pending_events(screen), (console_events{false, 0}));
    console_write(screen, "\a\a");
    // The earlier take removed the clear flag along with the bells, so only the two new bells are
    // left.
    EXPECT_EQ(take_pending_events(screen), (console_events{false, 2}));
}

TEST(ConsoleColours, WritesClearsAndScrollsUseTheCurrentPair) {
    console screen;
    EXPECT_EQ(screen.foreground, 7);
    EXPECT_EQ(screen.background, 0);
    // The pair is set before the clear because the clear fills the grid with the current colours,
    // row 25 included.
    console_colour(screen, 14, 1);
    console_clear(screen);
    EXPECT_TRUE(screen.clear_pending);
    EXPECT_EQ(screen.at(25, 80), (console_cell{0x20, 14, 1}));

    console_colour(screen, 15, 0);
    // The tab writes blanks in columns 1 to 8 in the new pair, which puts W in column 9.
    put(screen, 2, 1, "\tW");
    EXPECT_EQ(screen.at(2, 1), (console_cell{0x20, 15, 0})); // a tab's blanks
    EXPECT_EQ(screen.at(2, 9), (console_cell{'W', 15, 0}));
    EXPECT_EQ(screen.at(2, 10), (console_cell{0x20, 14, 1})); // untouched

    // Cells already written keep their colours; the blank row of a scroll takes the new pair.
    console_colour(screen, 2, 4);
    // The line end on row 24 scrolls: W moves from row 2 to row 1, the old row 24 becomes row 23,
    // and row 25 does not move.
    console_locate(screen, 24, 1);
    console_write_line(screen, "");
    EXPECT_EQ(screen.at(1, 9), (console_cell{'W', 15, 0}));
    EXPECT_EQ(screen.at(24, 80), (console_cell{0x20, 2, 4}));
    EXPECT_EQ(screen.at(23, 80), (console_cell{0x20, 14, 1}));
    EXPECT_EQ(screen.at(25, 80), (console_cell{0x20, 14, 1}));

    // The form feed clears in the pair of its moment.
    console_write(screen, "\f");
    EXPECT_EQ(screen.at(1, 9), (console_cell{0x20, 2, 4}));
}

} // namespace
} // namespace fanfoldr
