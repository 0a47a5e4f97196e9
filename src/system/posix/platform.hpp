// The platform of a POSIX process: its file system, its terminal and its arguments.
#pragma once

#include "system/platform.hpp"

namespace fanfoldr {

platform posix_platform(int argc, const char* const* argv);

} // namespace fanfoldr
