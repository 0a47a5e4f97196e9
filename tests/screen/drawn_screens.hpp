// The screens of a normal run and of the usage screen as drawn, and how to read a drawing.
// Shared by the grid tests and the end-to-end tests in a real terminal.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace fanfoldr::testing {

// Normal run: stem REPORT, nothing left on the command line, three lines truncated.
constexpr std::string_view normal_run_screen = R"(
row ----+----1----+----2----+----3----+----4----+----5----+----6----+----7----+----8
  1
  2   ╔══════════╗
  3   ║ ⌠        ║
  4   ║ │vantrel ║   Fanfoldr.EXE
  5   ║ │oftware ║   Version 03/04/95
  6   ║ ⌡ystems  ║
  7   ╚══════════╝
  8
  9
 10
 11
 12                           Source File: REPORT.TXT
 13
 14                           ANSI Output: REPORT.ANS
 15
 16                          ASCII Output: REPORT.ASC
 17
 18
 19
 20                         WARNING!  3  Lines were truncated.
 21
 22
 23
)";

constexpr std::string_view normal_run_colours = R"(
row ----+----1----+----2----+----3----+----4----+----5----+----6----+----7----+----8
  2   WWWWWWWWWWWW
  3   WwWwwwwwwwwW
  4   WwWYYYYYYYwW   YYYYYYYYYYYY
  5   WwWYYYYYYYwW   YYYYYYYyYYYYYYYYy
  6   WwWYYYYYYwwW
  7   WWWWWWWWWWWW
 12                           WWWWWWwWWWWWwYYYYYYYYYY
 14                           WWWWwWWWWWWWwYYYYYYYYYY
 16                          WWWWWwWWWWWWWwYYYYYYYYYY
 20                         WWWWWWWWwyYyyYYYYYyYYYYyYYYYYYYYYY
)";

constexpr std::string_view usage_screen = R"(
row ----+----1----+----2----+----3----+----4----+----5----+----6----+----7----+----8
  1
  2   ╔══════════╗
  3   ║ ⌠        ║
  4   ║ │vantrel ║   Fanfoldr.EXE
  5   ║ │oftware ║   Version 03/04/95
  6   ║ ⌡ystems  ║
  7   ╚══════════╝
  8
  9
 10            Command Line Syntax:  Fanfoldr  Filename[.TXT]  [ColNum]
 11
 12            Filename[.TXT]  is the Source file
 13
 14            ColNum is start column of 69 [Default=1]
 15
 16            ANSI Output: filename.ANS   TEXT Output: filename.ASC
 17
 18
 19
 20
 21
 22
)";

constexpr std::string_view usage_colours = R"(
row ----+----1----+----2----+----3----+----4----+----5----+----6----+----7----+----8
 10            YYYYYYYyYYYYyYYYYYYYyyWWWWWWWWwwWWWWWWWWYWWWWYyyYWWWWWWY
 12            WWWWWWWWYWWWWYyyYYyYYYyYYYYYYyYYYYy
 14            WWWWWWwYYyYYYYYyYYYYYYyYYyYYyWYYYYYYYYYW
 16            YYYYyYYYYYYYyWWWWWWWWWWWW   YYYYyYYYYYYYyWWWWWWWWWWWW
)";

inline std::string trim_right(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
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
