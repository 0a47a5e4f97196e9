#include "system/posix/platform.hpp"

#include "failures/step_rules.hpp"
#include "system/posix/command_tail.hpp"
#include "system/posix/errno_map.hpp"
#include "system/posix/files.hpp"
#include "system/posix/full_write.hpp"
#include "system/posix/terminal.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace fanfoldr {

library_loader posix_library_loader(const system_calls& calls) {
    return [calls](const std::string& name) -> std::optional<library_symbols> {
        void* library = calls.load_library(name);
        if (library == nullptr) return std::nullopt;
        return [calls, library](const std::string& symbol) {
            return calls.find_symbol(library, symbol);
        };
    };
}

// The program's folder, as the system knows it; its plugins are beside it in a build's tree, and
// in the folder FANFOLDR_PLUGIN_DIR names from there once installed.
library_loader posix_plugin_loader(const system_calls& calls) {
    return [calls](const std::string& name) -> std::optional<library_symbols> {
        std::string program;
        if (calls.readlink("/proc/self/exe", program) != 0) return std::nullopt;
        const std::string folder = program.substr(0, program.rfind('/'));
        const library_loader load = posix_library_loader(calls);
        for (const std::string& place : {folder, folder + "/" FANFOLDR_PLUGIN_DIR})
            if (std::optional<library_symbols> plugin = load(place + "/" + name)) return plugin;
        return std::nullopt;
    };
}

platform posix_platform(int argc, const char* const* argv, closed_streams closed) {
    platform p;
    const system_calls calls = linux_system_calls();
    p.files = linux_file_system(calls);
    p.load_library = posix_library_loader(calls);
    p.load_plugin = posix_plugin_loader(calls);
    if (closed.input)
        p.files.standard_input = []() -> file_handle {
            raise_failure(failure_of_errno(EBADF), io_step::open_source);
        };
    if (closed.output)
        p.files.standard_output = []() -> file_handle {
            raise_failure(failure_of_errno(EBADF), io_step::create_output);
        };
    p.command_tail = [tail = join_arguments(argc, argv)] { return tail; };
    p.paint = paint_terminal;
    p.write_stdout = write_stdout;
    p.is_console_session = is_console_session;
    p.stdout_shows_utf8 = stdout_shows_utf8;
    p.wait_key = [] { wait_key_on(STDIN_FILENO); };
    p.restore = restore_terminal;
    p.write_stderr = [](std::string_view line) {
        full_write(::write, STDERR_FILENO, line.data(), line.size());
    };
    return p;
}

} // namespace fanfoldr
