// The grid as console cells: glyphs from the code page 437 table, PC attributes unmapped, laid
// into the top-left of the visible window and clipped to it.
#include "system/windows/console_cells.hpp"

#include "screen/console.hpp"
#include "screen/title.hpp"

#include <gtest/gtest.h>

namespace fanfoldr {
namespace {

// Checks how picture_for_window turns a console into the cells, region and cursor for a given
// window. The tests draw on a console with its own functions, convert it, and read the result
// through this helper. Grid positions count from 1, while the picture's region and cursor are in
// buffer coordinates that count from 0, so the helper subtracts one from row and column. Colours
// are compared with a table of literal attributes.
const CHAR_INFO& cell_at(const console_picture& p, int row, int column) {
    return p.cells.at(static_cast<std::size_t>((row - 1) * p.size.X + column - 1));
}

// Marks both ends of the grid: four cells at the top left in yellow on blue, two at the bottom
// right in white on black. The cursor is placed last because writing moves it.
console sample_screen() {
    console screen;
    console_clear(screen);
    console_colour(screen, 14, 1);
    console_locate(screen, 1, 1);
    console_write(screen, "\xC9\xCD\x01\xFF");
    console_colour(screen, 15, 0);
    console_locate(screen, 25, 79);
    console_write(screen, "AZ");
    console_locate(screen, 12, 40);
    return screen;
}

TEST(ConsoleCells, AWindowOfTheGridsSizeTakesEveryCellAsItIs) {
    const console screen = sample_screen();
    // The rectangle's edges are inclusive, so 0 to 79 is 80 columns. The cursor at row 12, column
    // 40 becomes Y 11, X 39.
    const console_picture p = picture_for_window(screen, SMALL_RECT{0, 0, 79, 24});
    ASSERT_EQ(p.size.X, 80);
    ASSERT_EQ(p.size.Y, 25);
    EXPECT_EQ(p.region.Left, 0);
    EXPECT_EQ(p.region.Top, 0);
    EXPECT_EQ(p.region.Right, 79);
    EXPECT_EQ(p.region.Bottom, 24);
    // The last byte written, 0xFF, must arrive as an ordinary space.
    const wchar_t glyphs[] = {0x2554, 0x2550, 0x263A, 0x0020};
    for (int c = 1; c <= 4; ++c) {
        EXPECT_EQ(cell_at(p, 1, c).Char.UnicodeChar, glyphs[c - 1]) << "column " << c;
        EXPECT_EQ(cell_at(p, 1, c).Attributes, 0x1E) << "yellow on blue";
    }
    // Column 5 was never written and keeps the light grey on black of the clear.
    EXPECT_EQ(cell_at(p, 1, 5).Attributes, 0x07);
    EXPECT_EQ(cell_at(p, 25, 79).Char.UnicodeChar, L'A');
    EXPECT_EQ(cell_at(p, 25, 80).Char.UnicodeChar, L'Z');
    EXPECT_EQ(cell_at(p, 25, 80).Attributes, 0x0F);
    EXPECT_EQ(p.cursor.X, 39);
    EXPECT_EQ(p.cursor.Y, 11);
}

TEST(ConsoleCells, GoIntoTheTopLeftOfAScrolledLargerWindow) {
    const console screen = sample_screen();
    // A window of 120x40 scrolled down to line 300 of its buffer.
    const console_picture p = picture_for_window(screen, SMALL_RECT{0, 300, 119, 339});
    EXPECT_EQ(p.size.X, 80);
    EXPECT_EQ(p.size.Y, 25);
    // The region starts at the window's top, not the buffer's: 25 rows from 300 end at 324, and
    // the cursor lands on 300 + 11 = 311.
    EXPECT_EQ(p.region.Top, 300);
    EXPECT_EQ(p.region.Bottom, 324);
    EXPECT_EQ(p.region.Right, 79);
    EXPECT_EQ(p.cursor.X, 39);
    EXPECT_EQ(p.cursor.Y, 311);
}

TEST(ConsoleCells, AreClippedToASmallerWindowWithTheCursorKeptInside) {
    const console screen = sample_screen();
    const console_picture p = picture_for_window(screen, SMALL_RECT{5, 10, 34, 19}); // 30x10
    ASSERT_EQ(p.size.X, 30);
    ASSERT_EQ(p.size.Y, 10);
    EXPECT_EQ(p.cells.size(), 300u);
    EXPECT_EQ(p.region.Left, 5);
    EXPECT_EQ(p.region.Right, 34);
    EXPECT_EQ(p.region.Bottom, 19);
    EXPECT_EQ(cell_at(p, 1, 1).Char.UnicodeChar, 0x2554);
    // Unclipped, the cursor would be at X 5 + 39 = 44 and Y 10 + 11 = 21, so it is held at the
    // window's right and bottom edges.
    EXPECT_EQ(p.cursor.X, 34);
    EXPECT_EQ(p.cursor.Y, 19);
}

// PC colour pairs and the console attribute each must give: foreground in the low four bits,
// background in the next three.
struct colour_row {
    int foreground, background;
    WORD attribute;
};
constexpr colour_row colour_rows[] = {
    {0, 0, 0x00},  {7, 0, 0x07}, {14, 0, 0x0E}, {15, 0, 0x0F}, {14, 1, 0x1E}, {9, 2, 0x29},
    {12, 4, 0x4C}, {0, 7, 0x70}, {15, 7, 0x7F}, {8, 3, 0x38},  {1, 6, 0x61},  {10, 5, 0x5A},
};

// A pair without a row fails the test and returns 0xFFFF, which no attribute made of seven colour
// bits can equal. If the title starts using a new pair, the table needs a row for it.
WORD expected_attribute(int foreground, int background) {
    for (const colour_row& row : colour_rows)
        if (row.foreground == foreground && row.background == background) return row.attribute;
    ADD_FAILURE() << "no row for " << foreground << " on " << background;
    return 0xFFFF;
}

TEST(ConsoleCells, EachColourPairGivesItsAttribute) {
    for (const colour_row& row : colour_rows) {
        // A fresh console for each row, so no colour is carried over from the previous one.
        console screen;
        console_clear(screen);
        console_colour(screen, row.foreground, row.background);
        console_locate(screen, 3, 7);
        console_write(screen, "x");
        const console_picture p = picture_for_window(screen, SMALL_RECT{0, 0, 79, 24});
        EXPECT_EQ(cell_at(p, 3, 7).Attributes, row.attribute)
            << row.foreground << " on " << row.background;
    }
}

// Goes over the whole grid, blank cells included, but compares attributes only, not glyphs.
TEST(ConsoleCells, TheTitleBoxKeepsItsColours) {
    console screen;
    console_clear(screen);
    show_title(screen, "03/04/95 ", "");
    const console_picture p = picture_for_window(screen, SMALL_RECT{0, 0, 79, 24});
    for (int r = 1; r <= console_rows; ++r)
        for (int c = 1; c <= console_columns; ++c) {
            const console_cell& cell = screen.at(r, c);
            ASSERT_EQ(cell_at(p, r, c).Attributes,
                      expected_attribute(cell.foreground, cell.background))
                << r << "," << c;
        }
}

} // namespace
} // namespace fanfoldr
