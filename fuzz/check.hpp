// What a fuzz target does when an invariant breaks: say which, and abort so the fuzzer keeps
// the input.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace fanfoldr::fuzzing {

inline void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

} // namespace fanfoldr::fuzzing
