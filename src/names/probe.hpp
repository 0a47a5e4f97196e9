// Looks for the source before anything is opened for good; never creates or changes a file.
#pragma once

#include "system/files.hpp"

#include <string>

namespace fanfoldr {

// True for an existing regular file of at least one byte, found as a DOS name; path is then the
// system's path judged, the one to open. Throws the run errors of the name check, a missing
// directory, a directory of that name, and a file that cannot be opened for reading.
bool source_exists(const file_system& files, const std::string& source_name, std::string& path);

} // namespace fanfoldr
