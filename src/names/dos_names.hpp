// DOS names on a Linux file system: one drive C: rooted at "/", 8.3 parts, case-insensitive
// lookup, "\" and "/" both separators.
#pragma once

#include "system/linux/file_ops.hpp"

#include <string>
#include <string_view>

namespace fanfoldr {

// Judges a typed name (upper case) by the DOS name rules, against the working directory for
// the length of the full path. Throws "Bad file name", "Device unavailable", "Path not found".
// The name's own faults come first; then a relative name on another drive ("Device
// unavailable"), the length of the full path, and an absolute name on another drive ("Path not
// found").
void check_dos_name(std::string_view name, const std::string& working_directory);

struct resolved_name {
    std::string path; // the Linux path to use
    bool found;       // an entry of that name exists (path is its real spelling)
};

// Checks the name, then finds it on the file system part by part, exact bytes first, then the
// first case-insensitive match in byte order. A missing last part gives found = false and a path
// ending in the name as typed. A missing directory part throws "Path not found".
resolved_name resolve_dos_name(const file_ops& files, std::string_view name);

// ASCII letters only: bytes 80 to FF are distinct characters, as typed.
bool same_name_ignoring_case(std::string_view a, std::string_view b) noexcept;

} // namespace fanfoldr
