/*
 * Draws fixed texts at fixed places on the console grid: the boxed title, three label and value
 * lines, a warning and the cursor's last position. Each function sets the cursor and any colour it
 * writes in, so none relies on what an earlier call left behind.
 */
#include "screen/title.hpp"

#include <array>

namespace fanfoldr {

namespace {

// The box, rows 2 to 7 from column 3; the stroke in column 5 is the logo words' initial.
constexpr std::array<std::string_view, 6> title_box = {
    "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB",
    "\xBA \xF4        \xBA",
    "\xBA \xB3        \xBA",
    "\xBA \xB3        \xBA",
    "\xBA \xF5        \xBA",
    "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC",
};

// Takes column before row, while console_locate takes row before column. The value follows
// straight on from the label, so the label's length decides where it starts.
void show_status_line(console& screen, int column, int row, std::string_view label,
                      std::string_view value) {
    console_colour(screen, bright_white, black);
    console_locate(screen, row, column);
    console_write(screen, label);
    console_colour(screen, yellow, black);
    console_write_line(screen, value);
}

} // namespace

void show_title(console& screen, std::string_view version, std::string_view rest) {
    console_colour(screen, bright_white, black);
    int row = 2;
    for (const std::string_view line : title_box) {
        console_locate(screen, row++, 3);
        console_write_line(screen, line);
    }
    // The words come after the box because its rows hold blanks in their place: drawn later, the
    // box would wipe them out.
    console_colour(screen, yellow, black);
    console_locate(screen, 4, 6);
    console_write(screen, "vantrel");
    console_locate(screen, 4, 18);
    console_write_line(screen, "Fanfoldr.EXE");
    console_locate(screen, 5, 6);
    console_write(screen, "oftware");
    console_locate(screen, 5, 18);
    console_write(screen, "Version ");
    console_write_line(screen, version);
    console_locate(screen, 6, 6);
    console_write(screen, "ystems");
    if (!rest.empty()) {
        console_locate(screen, 6, 18);
        console_write(screen, "Source: ");
        console_write_line(screen, rest);
    }
    console_locate(screen, 11, 7);
}

void show_files(console& screen, std::string_view source, std::string_view ans,
                std::string_view asc) {
    // The start columns differ so that the values line up: 13 characters from column 27 and 14
    // from column 26 both put the value at column 40.
    show_status_line(screen, 27, 12, "Source File: ", source);
    show_status_line(screen, 27, 14, "ANSI Output: ", ans);
    show_status_line(screen, 26, 16, "ASCII Output: ", asc);
}

void show_truncation_warning(console& screen, std::int64_t count) {
    if (count <= 0) return;
    console_locate(screen, 20, 25);
    console_colour(screen, bright_white, black);
    console_write(screen, "WARNING! ");
    console_colour(screen, yellow, black);
    console_write_number(screen, count);
    console_write_line(screen, " Lines were truncated.");
}

void park_cursor(console& screen) {
    console_locate(screen, 23, 1);
}

} // namespace fanfoldr
