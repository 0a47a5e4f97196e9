/*
 * Cuts the console grid down to what the visible window can show and lays it out as one block of
 * cells, with the buffer region and cursor position that go with it.
 */
#include "system/windows/console_cells.hpp"

#include "screen/cp437.hpp"

#include <algorithm>

namespace fanfoldr {

console_picture picture_for_window(const console& screen, SMALL_RECT window) {
    // The window's edges are inclusive, so Left 10 and Right 49 make 40 columns; an inverted
    // window clamps to 0 and yields no cells.
    const int width = std::clamp(window.Right - window.Left + 1, 0, console_columns);
    const int height = std::clamp(window.Bottom - window.Top + 1, 0, console_rows);
    console_picture picture;
    picture.size = {static_cast<SHORT>(width), static_cast<SHORT>(height)};
    picture.region = {window.Left, window.Top, static_cast<SHORT>(window.Left + width - 1),
                      static_cast<SHORT>(window.Top + height - 1)};
    picture.cells.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            const console_cell& cell = screen.at(r + 1, c + 1);
            CHAR_INFO& out = picture.cells[static_cast<std::size_t>(r * width + c)];
            out.Char.UnicodeChar = static_cast<WCHAR>(cp437_glyph(cell.glyph));
            out.Attributes = attribute_of(cell.foreground, cell.background);
        }
    }
    // The upper bound stays at least 1 because std::clamp is undefined when it falls below the
    // lower. In a window 20 rows high, a cursor on row 23 lands at Top + 19.
    const int row = std::clamp(screen.row, 1, std::max(height, 1));
    const int column = std::clamp(screen.column, 1, std::max(width, 1));
    picture.cursor = {static_cast<SHORT>(window.Left + column - 1),
                      static_cast<SHORT>(window.Top + row - 1)};
    return picture;
}

} // namespace fanfoldr
