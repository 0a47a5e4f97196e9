#include "cmdline/words.hpp"
#include "driver/main_flow.hpp"
#include "platform/terminal.hpp"

#include <csignal>

int main(int argc, char** argv) {
    // A report into a closed pipe must not kill the run before its files are closed.
    std::signal(SIGPIPE, SIG_IGN);
    fanfoldr::platform os = fanfoldr::linux_platform();
    const int status = fanfoldr::run_program(os, fanfoldr::join_arguments(argc, argv));
    fanfoldr::restore_terminal();
    return status;
}
