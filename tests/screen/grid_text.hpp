// Reading the console grid back as text and colour letters, and the screens drawn as text.
#pragma once

#include "drawn_screens.hpp"
#include "screen/console.hpp"
#include "screen/cp437.hpp"

#include <string>
#include <string_view>

namespace fanfoldr::testing {

// A row's code page 437 bytes, trailing blanks removed.
inline std::string row_bytes(const console& screen, int row) {
    std::string text;
    for (int c = 1; c <= console_columns; ++c) text += static_cast<char>(screen.at(row, c).glyph);
    return trim_right(text);
}

// A row's colours as letters: W visible and w blank in bright white on black, Y and y the
// same in yellow, a blank for a blank in light grey on black, ? for anything else.
inline std::string row_colours(const console& screen, int row) {
    std::string letters;
    for (int c = 1; c <= console_columns; ++c) {
        const console_cell& cell = screen.at(row, c);
        const bool blank = cell.glyph == 0x20;
        char letter = '?';
        if (cell.background == 0 && cell.foreground == 15) letter = blank ? 'w' : 'W';
        if (cell.background == 0 && cell.foreground == 14) letter = blank ? 'y' : 'Y';
        if (cell.background == 0 && cell.foreground == 7 && blank) letter = ' ';
        letters += letter;
    }
    return trim_right(letters);
}

// A row as it looks on the screen, in UTF-8, trailing blanks removed.
inline std::string row_glyphs(const console& screen, int row) {
    std::string text;
    for (int c = 1; c <= console_columns; ++c)
        append_utf8(text, cp437_glyph(screen.at(row, c).glyph));
    return trim_right(text);
}

} // namespace fanfoldr::testing
