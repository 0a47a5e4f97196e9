// The platform of a POSIX process: its file system, its terminal and its arguments.
#pragma once

#include "system/platform.hpp"
#include "system/posix/system_calls.hpp"

namespace fanfoldr {

// The standard streams that were closed when the process started; their numbers now hold
// /dev/null, so that no file of the run takes them.
struct closed_streams {
    bool input = false;
    bool output = false;
};

// A use of a stream that was closed fails as it would have on the closed descriptor, rather
// than reading nothing or writing into /dev/null as a success.
// Shared libraries through the table's calls.
library_loader posix_library_loader(const system_calls& calls);
// Looks where the dynamic linker does: LD_LIBRARY_PATH, ldconfig's cache, /lib and /usr/lib.
library_finder posix_library_finder(const system_calls& calls);
// The plugin at `path`: nothing, without words, when no file is there.
loaded_plugin posix_plugin_at(const system_calls& calls, const std::string& path);

platform posix_platform(int argc, const char* const* argv, closed_streams closed = {});

} // namespace fanfoldr
