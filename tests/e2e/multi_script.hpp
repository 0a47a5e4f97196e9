// A text in many scripts, and its sheet worked out by hand: each line's cells counted as a
// terminal lays them out (wide characters two, marks none), the text column 69 cells wide. Every
// character here is laid out alike by glibc's wcwidth and tmux 3.3.
#pragma once

#include <string>
#include <vector>

namespace fanfoldr::e2e {

struct multi_line {
    std::string source;
    std::string utf8;  // the column's text in the UTF-8 picture, without its padding
    int cells;         // the cells of that text
    std::string cp437; // the same in the code page 437 picture: a "?" per cell it lacks
};

inline const std::string cjk_pair = "\xE4\xB8\xAD\xE4\xB8\xAD"; // 中中

inline const std::vector<multi_line> multi_lines = {
    {"Greek: \xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1",
     "Greek: \xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1", 15,
     "Greek: ?\xE0???\xEE?\xE0"},
    {"Cyrillic: \xD0\x97\xD0\xB4\xD1\x80\xD0\xB0\xD0\xB2\xD1\x81\xD1\x82\xD0\xB2\xD1\x83\xD0\xB9",
     "Cyrillic: \xD0\x97\xD0\xB4\xD1\x80\xD0\xB0\xD0\xB2\xD1\x81\xD1\x82\xD0\xB2\xD1\x83\xD0\xB9",
     20, "Cyrillic: ??????????"},
    {"Hebrew: \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", "Hebrew: \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", 12,
     "Hebrew: ????"},
    {"Arabic: \xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7",
     "Arabic: \xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7", 13, "Arabic: ?????"},
    {"CJK: \xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97", "CJK: \xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97", 11,
     "CJK: ??????"},
    {"Hangul: \xED\x95\x9C\xEA\xB5\xAD", "Hangul: \xED\x95\x9C\xEA\xB5\xAD", 12, "Hangul: ????"},
    {"Fullwidth: \xEF\xBC\xA1\xEF\xBC\xA2", "Fullwidth: \xEF\xBC\xA1\xEF\xBC\xA2", 15,
     "Fullwidth: ????"},
    {"Emoji: \xF0\x9F\x98\x80\xF0\x9F\x91\x8D!", "Emoji: \xF0\x9F\x98\x80\xF0\x9F\x91\x8D!", 12,
     "Emoji: ????"
     "!"},
    {"Flag: \xF0\x9F\x87\xA9\xF0\x9F\x87\xAA!", "Flag: \xF0\x9F\x87\xA9\xF0\x9F\x87\xAA!", 9,
     "Flag: ??"
     "!"},
    {"Marks: e\xCC\x81n\xCC\x83!", "Marks: e\xCC\x81n\xCC\x83!", 10, "Marks: \x82\xA4!"},
    {"Tab:\t\xE4\xB8\xAD\tx", "Tab:    \xE4\xB8\xAD      x", 17, "Tab:    ??      x"},
    // A wide character at the edge, and one past it: both dropped whole, and the lines counted.
    {std::string(67, 'a') + cjk_pair, std::string(67, 'a') + "\xE4\xB8\xAD", 69,
     std::string(67, 'a') + "??"},
    {std::string(68, 'b') + cjk_pair, std::string(68, 'b'), 68, std::string(68, 'b')},
};

inline std::string multi_source() {
    std::string text;
    for (const multi_line& line : multi_lines) text += line.source + "\n";
    return text;
}

// The sheet's rows in UTF-8 as a terminal shows them, the edges included.
inline std::vector<std::string> multi_sheet_rows() {
    std::string rule;
    for (int i = 0; i < 69; ++i) rule += "\u2500";
    std::vector<std::string> rows{"\u250c\u2500\u2500\u2500\u252c" + rule +
                                  "\u252c\u2500\u2500\u2500\u2510"};
    for (std::size_t i = 0; i < multi_lines.size(); ++i) {
        const bool holes = (i + 1) % 2 == 0;
        const multi_line& line = multi_lines[i];
        rows.push_back((holes ? "\u2502 o |" : "\u2502   |") + line.utf8 +
                       std::string(static_cast<std::size_t>(69 - line.cells), ' ') +
                       (holes ? "| o \u2502" : "|   \u2502"));
    }
    rows.push_back("\u2514\u2500\u2500\u2500\u2534" + rule + "\u2534\u2500\u2500\u2500\u2518");
    return rows;
}

} // namespace fanfoldr::e2e
