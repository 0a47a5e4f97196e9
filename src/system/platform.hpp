// Everything a run needs from the world outside the program, in one value. The real one comes
// from the Linux layer; tests build their own.
#pragma once

#include "system/linux/file_ops.hpp"

#include <functional>
#include <string_view>

namespace fanfoldr {

struct console;

struct platform {
    file_ops files;
    // Shows the whole console grid (and its pending clear and bells) on the terminal.
    std::function<void(console&)> paint = [](console&) {};
    // Writes the fatal report or key prompt to standard output; failures are ignored.
    std::function<void(std::string_view)> write_stdout = [](std::string_view) {};
    // True when standard input and standard output are both the terminal.
    std::function<bool()> is_console_session = [] { return false; };
    // Pauses briefly, discards typed-ahead keys, waits for one key unechoed.
    std::function<void()> wait_key = [] {};
};

} // namespace fanfoldr
