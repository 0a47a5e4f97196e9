// Reading the console grid back as text and colour letters, and the screens drawn as text.
#pragma once

#include "platform/cp437.hpp"
#include "screen/console.hpp"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace fanfoldr::testing {

inline std::string trim_right(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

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

// The characters of a UTF-8 text, one string each.
inline std::vector<std::string> utf8_characters(std::string_view text) {
    std::vector<std::string> characters;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        characters.emplace_back(text.substr(i, length));
        i += length;
    }
    return characters;
}

// A row as it looks on the screen, in UTF-8, trailing blanks removed.
inline std::string row_glyphs(const console& screen, int row) {
    std::string text;
    for (int c = 1; c <= console_columns; ++c)
        append_utf8(text, cp437_glyph(screen.at(row, c).glyph));
    return trim_right(text);
}

// A screen drawn as text: a ruler line, then lines of a row number in three places, a blank and
// the row's 80 columns. Rows not drawn are absent.
inline std::map<int, std::string> parse_drawing(std::string_view drawing) {
    std::map<int, std::string> rows;
    std::size_t start = 0;
    while (start < drawing.size()) {
        std::size_t end = drawing.find('\n', start);
        if (end == std::string_view::npos) end = drawing.size();
        const std::string_view line = drawing.substr(start, end - start);
        start = end + 1;
        if (line.size() < 3 || line.substr(0, 3) == "row") continue;
        const int row = std::stoi(std::string(line.substr(0, 3)));
        rows[row] = trim_right(std::string(line.size() > 4 ? line.substr(4) : ""));
    }
    return rows;
}

} // namespace fanfoldr::testing
