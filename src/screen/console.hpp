// The 80x25 text console kept in memory. This is the one place that owns the cursor, the
// pending wrap, line ends and scrolling; showing the grid on a terminal is a separate pass.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace fanfoldr {

inline constexpr int console_rows = 25;
inline constexpr int console_columns = 80;

// The colours the screens are drawn in, from the standard PC text palette.
inline constexpr int black = 0;
inline constexpr int yellow = 14;
inline constexpr int bright_white = 15;

struct console_cell {
    std::uint8_t glyph = 0x20; // a code page 437 byte
    std::uint8_t foreground = 7;
    std::uint8_t background = 0;
    friend bool operator==(const console_cell&, const console_cell&) = default;
};

struct console {
    std::array<console_cell, console_rows * console_columns> cells{};
    int row = 1;    // 1 to 25
    int column = 1; // 1 to 80
    bool pending_wrap = false;
    std::uint8_t foreground = 7;
    std::uint8_t background = 0;
    // Events the painter has not shown yet: a clear of the whole terminal, and bells.
    bool clear_pending = false;
    int bells_pending = 0;

    console_cell& at(int r, int c) { return cells[(r - 1) * console_columns + (c - 1)]; }
    const console_cell& at(int r, int c) const {
        return cells[(r - 1) * console_columns + (c - 1)];
    }
};

// What a painting shows besides the cells: a clear of the whole terminal before them, and the
// bells after them.
struct console_events {
    bool clear = false;
    int bells = 0;
    friend bool operator==(const console_events&, const console_events&) = default;
};

// A flood of bell bytes rings a few times, not for minutes.
inline constexpr int most_bells = 8;

// The events the painter has not shown yet, the bells capped.
console_events pending_events(const console& screen);
// The same, taken off the console: every painting takes them, whether it shows them or not.
console_events take_pending_events(console& screen);

// Blanks all 25 rows in the current colours, homes the cursor and asks the painter to clear
// the terminal too.
void console_clear(console& screen);
// An omitted coordinate stays; one outside the grid is clamped to its edge. Clears a pending
// wrap, as every cursor move does.
void console_locate(console& screen, std::optional<int> row, std::optional<int> column);
// Foreground 0 to 15, background 0 to 7; higher bits are dropped.
void console_colour(console& screen, int foreground, int background);
// One item: a line end first when it is longer than the columns left, unless in column 1.
void console_write(console& screen, std::string_view text);
void console_write_line(console& screen, std::string_view text);
// One item: a blank or "-", the digits, a blank. Wide, so a count never wraps to negative.
void console_write_number(console& screen, std::int64_t number);

} // namespace fanfoldr
