// The whole run, from the command tail to the exit status, as one straight sequence.
#pragma once

#include "cmdline/words.hpp"
#include "paper/writer.hpp"
#include "screen/console.hpp"
#include "system/platform.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace fanfoldr {

// Exit statuses besides the run error numbers of a failed run.
inline constexpr int exit_converted = 0;
inline constexpr int exit_usage = 1;

struct run_state {
    explicit run_state(platform& os) : os(os) {}

    platform& os;
    console screen;
    std::string command_tail;
    std::array<std::string, MAX_WORDS> command_words;
    std::int16_t word_count = 0;
    std::string source_name;
    bool source_found = false;
    std::string asc_name;
    std::string ans_name;
    std::int16_t start_column = 1;
    std::int64_t truncated_count = 0; // wide: a long source never wraps it
    paper_files files;
};

// Runs the program on a raw command tail and returns the exit status. Every run error ends
// here, with its one-line report.
int run_program(platform& os, std::string_view raw_tail);

} // namespace fanfoldr
