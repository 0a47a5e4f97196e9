// The answers to --help and --version: the one place, for both systems, that decides whether
// the command line asks one of them.
#pragma once

#include "system/platform.hpp"

#include <optional>

namespace fanfoldr {

// Writes the answer when the platform's arguments ask for one and gives the exit status: 0, or
// the run error of the write that failed, with no report (the report would go where the answer
// could not). Nothing when the command line asks for a conversion.
std::optional<int> answer_question(const platform& os);

} // namespace fanfoldr
