// Provisional: replaced by the real terminal painter and key wait.
#include "platform/terminal.hpp"

#include <unistd.h>

namespace fanfoldr {

platform linux_platform() {
    platform p;
    p.files = linux_file_ops();
    p.write_stdout = [](std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
            if (n <= 0) return;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    };
    p.is_console_session = [] { return ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO); };
    return p;
}

void restore_terminal() noexcept {}

} // namespace fanfoldr
