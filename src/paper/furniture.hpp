// The fixed pieces of the paper picture, and the rules that pick them by line number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace fanfoldr {

inline constexpr int TEXT_WIDTH = 69;

// The text column's width: TEXT_WIDTH for the DOS paper, up to a wide carriage and beyond.
struct paper_width {
    int columns = TEXT_WIDTH;
};
inline constexpr int min_text_width = 20;
inline constexpr int max_text_width = 250;
// Paper lines a page, between two perforations; 0 for one continuous sheet.
struct page_length {
    int lines = 0;
};
inline constexpr int default_page_lines = 66; // 11 inches at 6 lines an inch
inline constexpr int max_page_lines = 1000;

// The margin strips on both sides of the text column.
inline constexpr int margin_width = 5;

// The screen columns a colour picture needs: its lines and one column more, since a viewer
// wraps on the last column before it reads the line end there; at least the 80 of the PC screen.
constexpr int screen_columns(paper_width width) {
    const int needed = width.columns + 2 * margin_width + 1;
    return needed > 80 ? needed : 80;
}

inline constexpr std::string_view ANSI_PROLOGUE = "\x1b[0m\x1b[2J\x1b[24;0H";
inline constexpr std::string_view ATTR_RESET = "\x1b[0m";
inline constexpr std::string_view BAR_CYAN = "\x1b[30;46m";
inline constexpr std::string_view BAR_WHITE = "\x1b[30;47m";
inline constexpr std::string_view HOLE_LEFT = "\xb3 o |";
inline constexpr std::string_view HOLE_RIGHT = "| o \xb3";
inline constexpr std::string_view PLAIN_LEFT = "\xb3   |";
inline constexpr std::string_view PLAIN_RIGHT = "|   \xb3";
inline constexpr std::string_view TOP_BORDER =
    "\xda\xc4\xc4\xc4\xc2"
    "\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4"
    "\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4"
    "\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4"
    "\xc2\xc4\xc4\xc4\xbf";
inline constexpr std::string_view BOTTOM_LEFT = "\xc0\xc4\xc4\xc4\xc1";
inline constexpr std::string_view BOTTOM_RULE = TOP_BORDER.substr(5, TEXT_WIDTH);
inline constexpr std::string_view BOTTOM_RIGHT = "\xc1\xc4\xc4\xc4\xd9";
inline constexpr std::string_view line_end = "\r\n";

// The same furniture drawn in Unicode, for pictures in UTF-8: │ ─ ┌ ┬ ┐ └ ┴ ┘.
enum class picture_encoding { cp437, utf8 };

struct paper_pieces {
    std::string_view hole_left, hole_right, plain_left, plain_right;
    std::string_view top_left, top_right, bottom_left, bottom_right;
    std::string_view rule; // one character of the edges' rule
};

inline constexpr paper_pieces cp437_pieces{HOLE_LEFT,
                                           HOLE_RIGHT,
                                           PLAIN_LEFT,
                                           PLAIN_RIGHT,
                                           TOP_BORDER.substr(0, 5),
                                           TOP_BORDER.substr(74),
                                           BOTTOM_LEFT,
                                           BOTTOM_RIGHT,
                                           "\xc4"};
inline constexpr paper_pieces utf8_pieces{"\u2502 o |",
                                          "| o \u2502",
                                          "\u2502   |",
                                          "|   \u2502",
                                          "\u250c\u2500\u2500\u2500\u252c",
                                          "\u252c\u2500\u2500\u2500\u2510",
                                          "\u2514\u2500\u2500\u2500\u2534",
                                          "\u2534\u2500\u2500\u2500\u2518",
                                          "\u2500"};

constexpr const paper_pieces& pieces_of(picture_encoding encoding) {
    return encoding == picture_encoding::utf8 ? utf8_pieces : cp437_pieces;
}

// A text made code page 437: the bytes written, and whether each of them is one character of the
// text, of one cell, and a blank only where that character is the space, so that the code page
// 437 text wraps by its bytes exactly as the text does by its cells.
struct cp437_text {
    std::size_t size = 0;
    bool byte_a_character = false;
};

// Writes a text of whole characters of UTF-8 as code page 437, a byte a cell, into `out`, which
// has room for its cells; or, asked for bytes that are characters alone, stops at the first
// character that would make a byte none.
enum class cp437_wanted { any_text, byte_a_character };
using cp437_transcoder = cp437_text (*)(std::string_view text, char* out, cp437_wanted wanted);

// How a picture is written: its encoding, whether the colour picture starts with the DOS
// prologue, which clears a 25-row screen and writes from its bottom row, and where its pages end.
// The source's lines are code page 437 bytes, or UTF-8 in a UTF-8 picture and in a code page 437
// one that has a transcoder.
struct picture_form {
    picture_encoding encoding = picture_encoding::cp437;
    bool prologue = true;
    page_length pages = {};
    cp437_transcoder to_cp437 = nullptr;
};

static_assert(TOP_BORDER.size() == 79);
static_assert(BOTTOM_RULE.find_first_not_of('\xc4') == std::string_view::npos);

// Counters are wider than 16 bits so long sources keep the period of stripes and holes.
constexpr std::string_view stripe_colour(std::int64_t n) {
    return n % 5 != 0 ? BAR_CYAN : BAR_WHITE;
}

struct margin_pair {
    std::string_view left;
    std::string_view right;
};

constexpr margin_pair hole_margins(std::int64_t n) {
    return n % 2 != 0 ? margin_pair{PLAIN_LEFT, PLAIN_RIGHT} : margin_pair{HOLE_LEFT, HOLE_RIGHT};
}

} // namespace fanfoldr
