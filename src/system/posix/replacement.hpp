// Pictures replaced whole: a new file beside the old one, renamed over it once complete, and
// removed by the handler of a fatal signal if the process ends before that.
#pragma once

#include "system/files.hpp"
#include "system/posix/system_calls.hpp"

#include <memory>

namespace fanfoldr {

// Adds the calls of a replacement, and the standard streams, to a file system.
void add_replacement_calls(file_system& files, const std::shared_ptr<const system_calls>& sys);

} // namespace fanfoldr
