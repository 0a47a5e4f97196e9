// The platform of a POSIX process: its file system, its terminal and its arguments.
#pragma once

#include "system/platform.hpp"

namespace fanfoldr {

// output_closed: standard output was closed at the start (its number now holds /dev/null).
platform posix_platform(int argc, const char* const* argv, bool output_closed = false);

} // namespace fanfoldr
