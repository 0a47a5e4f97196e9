/*
 * Fills in the one value through which a run reaches the system: files, shared libraries, plugins,
 * terminal and arguments. posix_platform makes a single set of system calls and hands it to the
 * file system and to the four library and plugin functions, each of which keeps its own copy
 * inside what it returns. Loaders open a library and wrap its handle as a lookup by name, while
 * finders only test paths and load nothing. The plugin loader and finder walk the same list of
 * places, so they agree on where a plugin may lie.
 */
#include "system/posix/platform.hpp"

#include "failures/step_rules.hpp"
#include "system/posix/command_tail.hpp"
#include "system/posix/errno_map.hpp"
#include "system/posix/files.hpp"
#include "system/posix/full_write.hpp"
#include "system/posix/terminal.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace fanfoldr {

namespace {

library_symbols symbols_of(const system_calls& calls, void* library) {
    return
        [calls, library](const std::string& symbol) { return calls.find_symbol(library, symbol); };
}

} // namespace

library_loader posix_library_loader(const system_calls& calls) {
    return [calls](const std::string& name) -> std::optional<library_symbols> {
        void* library = calls.load_library(name);
        if (library == nullptr) return std::nullopt;
        return symbols_of(calls, library);
    };
}

loaded_plugin posix_plugin_at(const system_calls& calls, const std::string& path) {
    if (void* library = calls.load_library(path)) return {symbols_of(calls, library), {}};
    // Taken right after the failed load, before the stat below makes another system call.
    std::string problem = calls.library_problem();
    // Only a plugin that is not there is none; one that is there and does not load says why.
    struct stat info {};
    // ENOTDIR means that a folder in the path is really a file. Any other stat failure, such as
    // EACCES, falls through and is reported as a problem.
    if (calls.stat(path, info) != 0 && (errno == ENOENT || errno == ENOTDIR)) return {};
    // Without words the result would read as "not installed", and posix_plugin_loader would pass
    // on to the next place.
    if (problem.empty()) problem = path + ": cannot be loaded";
    return {std::nullopt, std::move(problem)};
}

namespace {

// The path ldconfig's cache gives a library's file name, or nothing. The cache holds each path
// as a string that ends in a NUL.
std::string cached_library_path(const system_calls& calls, const std::string& name) {
    const int fd = calls.open("/etc/ld.so.cache", O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) return {};
    std::string cache;
    char chunk[64 * 1024];
    for (ssize_t n; (n = calls.read(fd, chunk, sizeof chunk)) > 0;)
        cache.append(chunk, static_cast<std::size_t>(n));
    calls.close(fd);
    // The slash and the NUL pin both ends of the file name: "liba.so" matches neither
    // "/lib/xliba.so" nor "/lib/liba.so.1".
    const std::string tail = "/" + name + '\0';
    const std::size_t at = cache.find(tail);
    if (at == std::string::npos) return {};
    // Steps back to the NUL that ends the string before. With a NUL at 0 and "/lib/liba.so" from
    // 1, `at` is 5 and `from` is 1, and 5 + 9 - 1 - 1 gives the 12 characters of the path without
    // its NUL.
    const std::size_t start = cache.rfind('\0', at);
    const std::size_t from = start == std::string::npos ? 0 : start + 1;
    return cache.substr(from, at + tail.size() - 1 - from);
}

} // namespace

library_finder posix_library_finder(const system_calls& calls) {
    return [calls](const std::string& name) {
        const auto readable = [&](const std::string& path) {
            return calls.access(path, R_OK) == 0;
        };
        const char* search = std::getenv("LD_LIBRARY_PATH");
        for (std::string_view dirs = search ? search : ""; !dirs.empty();) {
            const std::string_view dir = dirs.substr(0, dirs.find(':'));
            // Drops the folder and its colon; the min covers the last folder, which has none.
            // "/a:/b" loses 3 characters, then 2, and the loop ends.
            dirs.remove_prefix(std::min(dirs.size(), dir.size() + 1));
            if (!dir.empty() && readable(std::string(dir) + "/" + name)) return true;
        }
        const std::string cached = cached_library_path(calls, name);
        // The cache can name a file that has since been removed, so its answer is tested too.
        if (!cached.empty() && readable(cached)) return true;
        return readable("/lib/" + name) || readable("/usr/lib/" + name);
    };
}

// The program's folder, as the system knows it; its plugins are beside it in a build's tree, and
// in the folder FANFOLDR_PLUGIN_DIR names from there once installed.
namespace {

// The places a plugin of this name may lie, in the order they are tried.
std::vector<std::string> plugin_places(const system_calls& calls, const std::string& name) {
    std::string program;
    if (calls.readlink("/proc/self/exe", program) != 0) return {};
    const std::string folder = program.substr(0, program.rfind('/'));
    return {folder + '/' + name, folder + "/" FANFOLDR_PLUGIN_DIR "/" + name};
}

} // namespace

plugin_loader posix_plugin_loader(const system_calls& calls) {
    return [calls](const std::string& name) {
        for (const std::string& place : plugin_places(calls, name)) {
            loaded_plugin plugin = posix_plugin_at(calls, place);
            // A plugin that is present but does not load ends the search, so its problem is
            // reported even if a later place holds a good one.
            if (plugin.symbols || !plugin.problem.empty()) return plugin;
        }
        return loaded_plugin{};
    };
}

plugin_finder posix_plugin_finder(const system_calls& calls) {
    return [calls](const std::string& name) {
        struct stat info {};
        for (const std::string& place : plugin_places(calls, name))
            if (calls.stat(place, info) == 0) return true;
        return false;
    };
}

platform posix_platform(int argc, const char* const* argv, closed_streams closed) {
    platform p;
    const system_calls calls = linux_system_calls();
    p.files = linux_file_system(calls);
    p.load_library = posix_library_loader(calls);
    p.find_library = posix_library_finder(calls);
    p.load_plugin = posix_plugin_loader(calls);
    p.find_plugin = posix_plugin_finder(calls);
    // Raised when the run asks for the stream, not here, so a run that never uses it goes on.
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
    p.stdout_is_terminal = [] { return ::isatty(STDOUT_FILENO) != 0; };
    p.wait_key = [] { wait_key_on(STDIN_FILENO); };
    p.restore = restore_terminal;
    p.write_stderr = [](std::string_view line) {
        full_write(::write, STDERR_FILENO, line.data(), line.size());
    };
    return p;
}

} // namespace fanfoldr
