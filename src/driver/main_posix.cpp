#include "base/run_error.hpp"
#include "driver/main_flow.hpp"
#include "driver/memory_reserve.hpp"
#include "driver/option_run.hpp"
#include "options/options.hpp"
#include "system/posix/platform.hpp"
#include "system/posix/terminal.hpp"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // A run of many files makes each file's blocks afresh: what one file frees is kept for the
    // next rather than handed back to the system, mapped again and faulted in page by page
    // (C library tuning; it changes nothing else).
#ifdef M_TRIM_THRESHOLD
    ::mallopt(M_MMAP_THRESHOLD, 512 << 10);
    ::mallopt(M_TRIM_THRESHOLD, 4 << 20);
#endif
    fanfoldr::keep_memory_reserve(fanfoldr::restore_terminal, fanfoldr::write_stdout);
    // Started with a standard stream closed, the next open would take its number, and the
    // report would be written into a picture: /dev/null holds the place instead. What the run
    // reads or writes there itself still fails as it would have on the closed stream.
    fanfoldr::closed_streams closed;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        closed.input = closed.input || fd == STDIN_FILENO;
        closed.output = closed.output || fd == STDOUT_FILENO;
        if (::open("/dev/null", O_RDWR) < 0) return fanfoldr::err::device_io_error;
    }
    // The one choice between the two ways in; --help and --version are options.
    const std::vector<std::string> args(argv + 1, argv + argc);
    const bool options = fanfoldr::is_option_command(args);
    // The DOS tail's report into a closed pipe must not kill the run before its files are
    // closed. The option run ends as any filter does when its reader goes, by SIGPIPE, its
    // temporaries removed on the way (unless whoever started it ignores the signal). A file
    // size limit is a full disk, reported as one.
    if (!options) std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    // A background job of the DOS tail never stops: it neither paints nor waits, and its
    // report goes out. The option run is a filter: "stty tostop" or a read of the terminal
    // stops it in the background, as it stops cat.
    if (!options) {
        std::signal(SIGTTOU, SIG_IGN);
        std::signal(SIGTTIN, SIG_IGN);
    }

    fanfoldr::platform os = fanfoldr::posix_platform(argc, argv, closed);
    const int status = options ? fanfoldr::run_option_command(os, args, FANFOLDR_VERSION)
                               : fanfoldr::run_program(os);
    os.restore();
    return status;
}
