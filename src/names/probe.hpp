// Looks for the source before anything is opened for good; never creates or changes a file.
#pragma once

#include "system/files.hpp"

#include <optional>
#include <string>

namespace fanfoldr {

// The system's path of an existing regular file of at least one byte, found as a DOS name: the
// path judged, and the one to open. Nothing when there is no such file. Throws the run errors
// of the name check, a missing directory, a directory of that name, and a file that cannot be
// opened for reading.
std::optional<std::string> find_source(const file_system& files, const std::string& source_name);

} // namespace fanfoldr
