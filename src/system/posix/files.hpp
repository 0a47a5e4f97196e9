// The file system of Linux: one drive C: rooted at "/", names looked up ignoring ASCII case.
#pragma once

#include "system/files.hpp"
#include "system/posix/system_calls.hpp"

namespace fanfoldr {

file_system linux_file_system(system_calls calls);

} // namespace fanfoldr
