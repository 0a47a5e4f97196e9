// The command tail of a Linux process, which hands over its arguments already split.
#pragma once

#include <string>

namespace fanfoldr {

// The arguments after the program's name, each after one blank, as DOS hands over the tail:
// " notes 12" for `fanfoldr notes 12`. Reading the tail cuts it.
std::string join_arguments(int argc, const char* const* argv);

} // namespace fanfoldr
