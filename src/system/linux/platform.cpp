/*
 * Fills a platform value with the file system, the joined arguments and the terminal functions;
 * members not assigned here keep the defaults of their declaration.
 */
#include "system/linux/platform.hpp"

#include "system/linux/command_tail.hpp"
#include "system/linux/files.hpp"
#include "system/linux/terminal.hpp"

#include <unistd.h>

namespace fanfoldr {

platform linux_platform(int argc, const char* const* argv) {
    platform p;
    p.files = linux_file_system(linux_system_calls());
    // Joined once, now; each call returns a copy.
    p.command_tail = [tail = join_arguments(argc, argv)] { return tail; };
    p.paint = paint_terminal;
    p.write_stdout = write_stdout;
    p.is_console_session = is_console_session;
    p.wait_key = [] { wait_key_on(STDIN_FILENO); };
    p.restore = restore_terminal;
    return p;
}

} // namespace fanfoldr
