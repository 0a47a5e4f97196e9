// Everything a run needs from the world outside the program, in one value. Each operating
// system builds the real one; tests build their own.
#pragma once

#include "screen/console.hpp"
#include "system/files.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace fanfoldr {

// The functions of a loaded shared library, by name; null for one it does not have.
using library_symbols = std::function<void*(const std::string& name)>;
// Loads a shared library by its file name; empty when the system has none of that name.
using library_loader = std::function<std::optional<library_symbols>(const std::string& name)>;
// Whether a shared library of this file name lies where the system's loader looks for it,
// without loading it and all it draws in.
using library_finder = std::function<bool(const std::string& name)>;
// One of the program's own plugins: its functions, or none with the loader's words for one that
// is installed but cannot be loaded (the memory run out, a library it needs missing); none with
// no words when no such plugin is installed.
struct loaded_plugin {
    std::optional<library_symbols> symbols;
    std::string problem;
};
using plugin_loader = std::function<loaded_plugin(const std::string& name)>;
// Whether one of the program's own plugins is installed, without loading it.
using plugin_finder = std::function<bool(const std::string& name)>;

struct platform {
    file_system files;
    // The command tail as the system hands it over, before any reading of it: what follows the
    // program's name, the blank after the name included, uncut.
    std::function<std::string()> command_tail = [] { return std::string(); };
    // Shows the whole console grid (and its pending clear and bells) on the terminal.
    std::function<void(console&)> paint = [](console&) {};
    // Writes the fatal report or key prompt to standard output as raw bytes; failures are
    // ignored. Uses no heap, so a report of memory run out still goes out.
    std::function<void(std::string_view)> write_stdout = [](std::string_view) {};
    // True when standard input and standard output are both the terminal.
    std::function<bool()> is_console_session = [] { return false; };
    // True when standard output is a terminal that shows UTF-8 (the locale's character set, or
    // the console's output code page, is UTF-8), where a UTF-8 picture is what its user sees.
    std::function<bool()> stdout_shows_utf8 = [] { return false; };
    // True when standard output is a terminal (or console), where no binary file belongs.
    std::function<bool()> stdout_is_terminal = [] { return false; };
    // Pauses briefly, discards typed-ahead keys, waits for one key unechoed.
    std::function<void()> wait_key = [] {};
    // Puts the terminal back as the run found it; called once at the end.
    std::function<void()> restore = [] {};
    // The option command line's messages, one whole line at a time; failures are ignored.
    std::function<void(std::string_view)> write_stderr = [](std::string_view) {};
    // Left unset, no library is there.
    library_loader load_library = [](const std::string&) -> std::optional<library_symbols> {
        return std::nullopt;
    };
    library_finder find_library = [](const std::string&) { return false; };
    // One of the program's own plugins by its file name, from beside the program or from the
    // folder it is installed in; left unset, there is none.
    plugin_loader load_plugin = [](const std::string&) { return loaded_plugin{}; };
    plugin_finder find_plugin = [](const std::string&) { return false; };
    // The characters that end a directory part of a path.
    std::string_view path_separators = "/";
    // The name of the file that a path opens, where the system drops some of what was typed
    // (Windows: the blanks and dots that end the last part); the path itself elsewhere.
    std::function<std::string(std::string_view path)> opened_name = [](std::string_view path) {
        return std::string(path);
    };
};

} // namespace fanfoldr
