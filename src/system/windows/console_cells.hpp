// The console grid as the Windows console takes it: cells of a UTF-16 glyph and a PC
// attribute, laid into the top-left of the visible window.
#pragma once

#include "screen/console.hpp"

#include <windows.h>

#include <vector>

namespace fanfoldr {

// PC colours are the console's own: foreground in the low nibble, background above it.
constexpr WORD attribute_of(int foreground, int background) noexcept {
    return static_cast<WORD>((foreground & 0x0F) | (background & 0x0F) << 4);
}

// What one painting writes: the grid's top-left cells that fit the window, and where they go.
struct console_picture {
    std::vector<CHAR_INFO> cells; // row by row, size.X to a row
    COORD size{};
    SMALL_RECT region{}; // in buffer coordinates
    COORD cursor{};      // the grid's cursor, inside the region
};

console_picture picture_for_window(const console& screen, SMALL_RECT window);

} // namespace fanfoldr
