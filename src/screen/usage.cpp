/*
 * Draws the help as coloured runs on rows 10 to 16, and gives the same help as plain text by
 * drawing it on a console of its own and reading the cells back. The wording lives in show_usage
 * alone.
 */
#include "screen/usage.hpp"

#include <string>

namespace fanfoldr {

namespace {

// One run of help text in its colour, written where the run before it ended.
void write_run(console& screen, int foreground, std::string_view text) {
    console_colour(screen, foreground, black);
    console_write(screen, text);
}

void write_last_run(console& screen, int foreground, std::string_view text) {
    console_colour(screen, foreground, black);
    console_write_line(screen, text);
}

void place_usage_line(console& screen, int row, int foreground) {
    console_locate(screen, row, 12);
    console_colour(screen, foreground, black);
}

} // namespace

void show_usage(console& screen) {
    place_usage_line(screen, 10, yellow);
    console_write(screen, "Command Line Syntax:  ");
    write_run(screen, bright_white, "Fanfoldr  Filename");
    write_run(screen, yellow, "[");
    write_run(screen, bright_white, ".TXT");
    write_run(screen, yellow, "]");
    write_run(screen, yellow, "  [");
    write_run(screen, bright_white, "ColNum");
    write_last_run(screen, yellow, "]");

    place_usage_line(screen, 12, bright_white);
    console_write(screen, "Filename");
    write_run(screen, yellow, "[");
    write_run(screen, bright_white, ".TXT");
    write_run(screen, yellow, "]");
    write_last_run(screen, yellow, "  is the Source file ");

    place_usage_line(screen, 14, bright_white);
    console_write(screen, "ColNum ");
    write_run(screen, yellow, "is start column of 69 ");
    write_run(screen, bright_white, "[");
    write_run(screen, yellow, "Default=1");
    write_last_run(screen, bright_white, "]");

    place_usage_line(screen, 16, yellow);
    console_write(screen, "ANSI Output: ");
    write_last_run(screen, bright_white, "filename.ANS");
    console_colour(screen, yellow, black);
    // The line end above took the cursor off the row, so the second half is placed afresh. The
    // first half fills columns 12 to 36, leaving three blanks before column 40.
    console_locate(screen, 16, 40);
    console_write(screen, "TEXT Output: ");
    write_last_run(screen, bright_white, "filename.ASC");

    // Row alone: the column stays where the last line end left it.
    console_locate(screen, 22, std::nullopt);
}

std::string help_text() {
    // Taken off the drawn screen, so the two can never say different things.
    console screen;
    show_usage(screen);
    std::string text;
    // These bounds follow show_usage: help drawn below row 16 or left of column 12 would be
    // missing from the text.
    for (int row = 10; row <= 16; ++row) {
        std::string line;
        for (int column = 12; column <= console_columns; ++column)
            line += static_cast<char>(screen.at(row, column).glyph);
        // In a row of spaces alone find_last_not_of gives npos, and npos + 1 wraps to 0, so the
        // whole line is erased and just its LF remains.
        line.erase(line.find_last_not_of(' ') + 1);
        text += line + '\n';
    }
    // The pieces are joined at compile time, so FANFOLDR_MANUAL must be a string literal.
    text += "\nMore in " FANFOLDR_MANUAL "\n";
    return text;
}

} // namespace fanfoldr
