/*
 * Keeps a text screen in memory and applies each byte written to it. Text is taken apart into
 * bytes, and each byte either moves the cursor, records an event or stores a glyph in the current
 * colours. Line ends from control bytes, full rows and callers all meet in one function, which
 * also decides when to scroll. Clears and bells only collect in the console until the painter
 * takes them.
 */
#include "screen/console.hpp"

#include <algorithm>
#include <climits>
#include <string>

namespace fanfoldr {

namespace {

constexpr int window_rows = 24; // rows 1 to 24 scroll; row 25 stays put

console_cell blank(const console& screen) {
    return console_cell{0x20, screen.foreground, screen.background};
}

// Copies rows 2 to 24 over rows 1 to 23, then blanks row 24 in the current colours. The ranges
// overlap, but a forward copy is right because the target starts before the source.
void scroll_window(console& screen) {
    const auto first = screen.cells.begin();
    std::copy(first + console_columns, first + window_rows * console_columns, first);
    std::fill(first + (window_rows - 1) * console_columns, first + window_rows * console_columns,
              blank(screen));
}

void line_end(console& screen) {
    screen.pending_wrap = false;
    screen.column = 1;
    // Row 25 counts here too: a line end there scrolls the window and puts the cursor on row 24.
    if (screen.row >= window_rows) {
        scroll_window(screen);
        screen.row = window_rows;
    } else {
        ++screen.row;
    }
}

// The clamp keeps row and column valid for at(), which checks nothing; a step left from column 1
// stays put.
void move_cursor(console& screen, int row, int column) {
    screen.pending_wrap = false;
    screen.row = std::clamp(row, 1, console_rows);
    screen.column = std::clamp(column, 1, console_columns);
}

void put_glyph(console& screen, std::uint8_t glyph) {
    // The wrap waits for the next glyph, so filling column 80 of row 24 doesn't scroll until more
    // text comes.
    if (screen.pending_wrap) line_end(screen);
    screen.at(screen.row, screen.column) =
        console_cell{glyph, screen.foreground, screen.background};
    // The column stays at 80 while the wrap is pending, so it never leaves the grid.
    if (screen.column == console_columns) {
        screen.pending_wrap = true;
    } else {
        ++screen.column;
    }
}

void put_byte(console& screen, std::uint8_t byte) {
    switch (byte) {
    case 0x07:
        // Stops at INT_MAX, since going past it would overflow a signed int.
        if (screen.bells_pending < INT_MAX) ++screen.bells_pending;
        break;
    // From column 3 this writes six blanks and stops at column 9, as (9 - 1) % 8 is 0. From column
    // 73 it fills up to column 80 and leaves the wrap pending.
    case 0x09:
        // At least one blank; the last tab stop of a row is its pending wrap.
        do put_glyph(screen, 0x20);
        while (!screen.pending_wrap && (screen.column - 1) % 8 != 0);
        break;
    case 0x0A:
    // Either byte ends a line by itself, so a carriage return and line feed pair ends two.
    case 0x0D:
        line_end(screen);
        break;
    case 0x0B:
        move_cursor(screen, 1, 1);
        break;
    case 0x0C:
        console_clear(screen);
        break;
    case 0x1C:
        move_cursor(screen, screen.row, screen.column + 1);
        break;
    case 0x1D:
        move_cursor(screen, screen.row, screen.column - 1);
        break;
    case 0x1E:
        move_cursor(screen, screen.row - 1, screen.column);
        break;
    case 0x1F:
        move_cursor(screen, screen.row + 1, screen.column);
        break;
    default:
        put_glyph(screen, byte);
        break;
    }
}

} // namespace

console_events pending_events(const console& screen) {
    return {screen.clear_pending, std::clamp(screen.bells_pending, 0, most_bells)};
}

// The events are copied before the fields are reset, so the caller still gets them.
console_events take_pending_events(console& screen) {
    const console_events events = pending_events(screen);
    screen.clear_pending = false;
    screen.bells_pending = 0;
    return events;
}

void console_clear(console& screen) {
    screen.cells.fill(blank(screen));
    screen.row = 1;
    screen.column = 1;
    screen.pending_wrap = false;
    screen.clear_pending = true;
}

void console_locate(console& screen, std::optional<int> row, std::optional<int> column) {
    move_cursor(screen, row.value_or(screen.row), column.value_or(screen.column));
}

void console_colour(console& screen, int foreground, int background) {
    screen.foreground = static_cast<std::uint8_t>(foreground & 0x0F);
    screen.background = static_cast<std::uint8_t>(background & 0x07);
}

void console_write(console& screen, std::string_view text) {
    // At column 71 ten columns are left: ten bytes stay on the row, eleven start a new one. The
    // size counts control bytes too.
    const std::size_t columns_left = static_cast<std::size_t>(console_columns + 1 - screen.column);
    if (text.size() > columns_left && screen.column != 1) line_end(screen);
    // The cast keeps bytes from 0x80 up positive, so they arrive as glyph numbers.
    for (const char byte : text) put_byte(screen, static_cast<std::uint8_t>(byte));
}

void console_write_line(console& screen, std::string_view text) {
    console_write(screen, text);
    // After exactly 80 glyphs this line end also uses up the pending wrap, so no empty row
    // follows.
    line_end(screen);
}

void console_write_number(console& screen, std::int64_t number) {
    // Magnitude as unsigned, so the most negative value has one too.
    std::uint64_t magnitude =
        number < 0 ? 0 - static_cast<std::uint64_t>(number) : static_cast<std::uint64_t>(number);
    std::string digits;
    // The body runs at least once, so zero gives "0". Digits come lowest first, hence the
    // insertion at the front.
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    // Written as one item so that the sign and digits move to a new row together: 42 goes out as "
    // 42 ", four bytes.
    console_write(screen, (number < 0 ? "-" : " ") + digits + " ");
}

} // namespace fanfoldr
