// The grid as console cells: glyphs from the code page 437 table, PC attributes unmapped, laid
// into the top-left of the visible window and clipped to it.
#include "system/windows/console_cells.hpp"

#include "screen/console.hpp"
#include "screen/title.hpp"

#include <gtest/gtest.h>

namespace fanfoldr {
namespace {

const CHAR_INFO& cell_at(const console_picture& p, int row, int column) {
    return p.cells.at(static_cast<std::size_t>((row - 1) * p.size.X + column - 1));
}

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
    const console_picture p = picture_for_window(screen, SMALL_RECT{0, 0, 79, 24});
    ASSERT_EQ(p.size.X, 80);
    ASSERT_EQ(p.size.Y, 25);
    EXPECT_EQ(p.region.Left, 0);
    EXPECT_EQ(p.region.Top, 0);
    EXPECT_EQ(p.region.Right, 79);
    EXPECT_EQ(p.region.Bottom, 24);
    const wchar_t glyphs[] = {0x2554, 0x2550, 0x263A, 0x0020};
    for (int c = 1; c <= 4; ++c) {
        EXPECT_EQ(cell_at(p, 1, c).Char.UnicodeChar, glyphs[c - 1]) << "column " << c;
        EXPECT_EQ(cell_at(p, 1, c).Attributes, 0x1E) << "yellow on blue";
    }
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
    EXPECT_EQ(p.cursor.X, 34);
    EXPECT_EQ(p.cursor.Y, 19);
}

TEST(ConsoleCells, TheTitleBoxKeepsItsColours) {
    console screen;
    console_clear(screen);
    show_title(screen, "03/04/95 ", "");
    const console_picture p = picture_for_window(screen, SMALL_RECT{0, 0, 79, 24});
    for (int r = 1; r <= console_rows; ++r)
        for (int c = 1; c <= console_columns; ++c) {
            const console_cell& cell = screen.at(r, c);
            ASSERT_EQ(cell_at(p, r, c).Attributes, cell.foreground | cell.background << 4)
                << r << "," << c;
        }
}

} // namespace
} // namespace fanfoldr
