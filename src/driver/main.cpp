#include "base/run_error.hpp"
#include "driver/main_flow.hpp"
#include "system/linux/platform.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

int main(int argc, char** argv) {
    // Started with a standard stream closed, the next open would take its number, and the
    // report would be written into a picture: /dev/null holds the place instead.
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF && ::open("/dev/null", O_RDWR) < 0)
            return fanfoldr::err::device_io_error;
    // A report into a closed pipe must not kill the run before its files are closed.
    std::signal(SIGPIPE, SIG_IGN);
    fanfoldr::platform os = fanfoldr::linux_platform(argc, argv);
    const int status = fanfoldr::run_program(os);
    os.restore();
    return status;
}
