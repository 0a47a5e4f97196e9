// The whole run, from the command tail to the exit status, as one straight sequence.
#pragma once

#include "driver/picture_set.hpp"
#include "paper/io_block.hpp"
#include "screen/console.hpp"
#include "system/platform.hpp"

namespace fanfoldr {

// Exit statuses besides the run error numbers of a failed run.
inline constexpr int exit_converted = 0;
inline constexpr int exit_usage = 1;

// What every step of a run shares, and what a failed run still has to show or close.
struct run_state {
    explicit run_state(platform& os) : os(os), files(os.files) {}

    platform& os;
    console screen;
    picture_set files;
};

// Runs the program on the platform's command tail and returns the exit status. Every run error
// ends here, with its one-line report.
int run_program(platform& os, const io_blocks& blocks = {});

} // namespace fanfoldr
