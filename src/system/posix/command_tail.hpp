// The command tail of a Linux process, which hands over its arguments already split.
#pragma once

#include <string>

namespace fanfoldr {

// The arguments after the program's name, one blank between each, cut to the most a command
// tail holds.
std::string join_arguments(int argc, const char* const* argv);

} // namespace fanfoldr
