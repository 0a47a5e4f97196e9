// The real terminal: where the console grid is painted, the key wait, and putting the
// terminal back as it was on every way out.
#pragma once

#include "screen/console.hpp"

#include <string>
#include <string_view>

namespace fanfoldr {

struct terminal_size {
    int rows = console_rows;
    int columns = console_columns;
};

// The bytes that show the whole grid on an ANSI terminal of the given size: a pending clear,
// every cell with explicit colours and its glyph in UTF-8 (clipped, never wrapped), the
// pending bells, then the cursor where the console has it and the console's current colours
// left in force for whatever is printed next.
std::string paint_bytes(const console& screen, terminal_size size);

// Paints the grid on a terminal in one write, clipped to the terminal's size, and takes the
// pending clear and bells off the console. Errors are ignored.
void paint_on(int fd, console& screen);

// The key wait on a terminal: a short pause, typed-ahead keys discarded, one key read without
// echo, then whatever that key left behind (the rest of an arrow key) discarded. The modes
// are restored on the way out, and by restore_terminal() if a signal ends the process first.
// Returns at once when fd is not a terminal or the job is in the background. Stopped
// (Ctrl-Z, as often as it comes) it gives the modes back first; continued in the foreground,
// after any stop, it goes quiet again; continued in the background it ends.
void wait_key_on(int fd);

// Paints on standard output when it is a terminal, else on /dev/tty when it opens, else
// nowhere, and never from the background; the pending clear and bells are taken off the
// console in every case.
void paint_terminal(console& screen);

// Raw bytes to standard output; errors are ignored.
void write_stdout(std::string_view bytes) noexcept;

// True when standard input and standard output are both terminals, and the job is in the
// foreground.
bool is_console_session();
// Whether standard output is a terminal and the locale's character set is UTF-8.
bool stdout_shows_utf8();

// Resets attributes on the painting device and restores terminal modes; safe to call twice
// and from a signal handler.
void restore_terminal() noexcept;

} // namespace fanfoldr
