#include "base/run_error.hpp"
#include "driver/main_flow.hpp"
#include "driver/memory_reserve.hpp"
#include "screen/usage.hpp"
#include "system/posix/errno_map.hpp"
#include "system/posix/full_write.hpp"
#include "system/posix/platform.hpp"
#include "system/posix/terminal.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <string_view>

namespace {

// The whole answer to --help or --version, or the run error of the write that failed.
int answer(const std::string& text) {
    if (fanfoldr::full_write(::write, STDOUT_FILENO, text.data(), text.size())) return 0;
    return fanfoldr::run_error_for_errno(errno, fanfoldr::io_step::write);
}

} // namespace

int main(int argc, char** argv) {
    fanfoldr::keep_memory_reserve(fanfoldr::restore_terminal);
    // Started with a standard stream closed, the next open would take its number, and the
    // report would be written into a picture: /dev/null holds the place instead.
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF && ::open("/dev/null", O_RDWR) < 0)
            return fanfoldr::err::device_io_error;
    // A report into a closed pipe must not kill the run before its files are closed; a file
    // size limit is a full disk, reported as one.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    // A background job never stops: it neither paints nor waits, and its report goes out.
    std::signal(SIGTTOU, SIG_IGN);
    std::signal(SIGTTIN, SIG_IGN);

    if (argc == 2 && std::string_view(argv[1]) == "--help") return answer(fanfoldr::help_text());
    if (argc == 2 && std::string_view(argv[1]) == "--version")
        return answer(std::string("fanfoldr ") + FANFOLDR_VERSION + "\n");

    fanfoldr::platform os = fanfoldr::posix_platform(argc, argv);
    const int status = fanfoldr::run_program(os);
    os.restore();
    return status;
}
