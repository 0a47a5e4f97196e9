// The platform of a Linux process: its file system, its terminal and its arguments.
#pragma once

#include "system/platform.hpp"

namespace fanfoldr {

platform linux_platform(int argc, const char* const* argv);

} // namespace fanfoldr
