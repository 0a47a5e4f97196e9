// The platform of a Windows console process: its file system, its console and its command line.
#pragma once

#include "system/platform.hpp"
#include "system/windows/files.hpp"

namespace fanfoldr {

// Also makes Ctrl-C, Ctrl-Break and closing the console put the console back before the
// process ends.
platform windows_platform(name_text names = name_text::cp437);

} // namespace fanfoldr
