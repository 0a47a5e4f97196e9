// The real Windows console: where the grid is painted, the key wait, standard output as raw
// bytes, and putting the console back as it was on every way out.
#pragma once

#include "screen/console.hpp"

#include <windows.h>

#include <string_view>

namespace fanfoldr {

// Paints the grid (its pending clear and bells too) on standard output when that is a console,
// else on CONOUT$ when it opens, else nowhere, and leaves the grid's colours in force for
// whatever is written next. Errors are ignored.
void paint_on_console(console& screen);

// Writes to standard output byte for byte, failures ignored: for the report, which has nobody
// else to tell.
void write_stdout_raw(std::string_view bytes) noexcept;

// True when standard input and standard output are both the console.
bool stdin_and_stdout_are_console();
// Whether standard output is a console whose output code page is UTF-8.
bool stdout_shows_utf8();
// Whether standard output is the console.
bool stdout_is_console();

// Whether an input event ends the key wait: a key going down, but not Shift, Ctrl, Alt, the
// Windows keys or a lock key alone.
bool is_key_press(const INPUT_RECORD& record) noexcept;

// A short pause, typed-ahead input discarded, then one key press read without echo; the input
// mode is restored afterwards.
void wait_key_on_console();

// Ctrl-C, Ctrl-Break and closing the console window restore the console, then end the run
// with STATUS_CONTROL_C_EXIT.
void install_console_restore();

// Puts back the console's text attribute and input mode as the run found them; safe to call
// twice and from the control handler's thread.
void restore_console() noexcept;

} // namespace fanfoldr
