// A whole run of the main flow in-process, on the watched system calls of a scratch directory.
#pragma once

#include "driver/main_flow.hpp"
#include "support/fault_files.hpp"
#include "support/report.hpp"

#include <string>
#include <string_view>

namespace fanfoldr::testing {

// What a run left on standard output, and how many writes it took.
struct captured_run {
    int status = -1;
    std::string out;
    int stdout_writes = 0;
};

inline captured_run run_on(fault_files& fs, std::string_view tail, io_blocks blocks = {}) {
    captured_run result;
    platform os;
    os.files = fs.seam();
    os.command_tail = [tail = std::string(tail)] { return tail; };
    os.write_stdout = [&](std::string_view bytes) {
        result.out += bytes;
        ++result.stdout_writes;
    };
    result.status = run_program(os, blocks);
    return result;
}

} // namespace fanfoldr::testing
