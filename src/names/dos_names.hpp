// DOS names on the file system of the machine: 8.3 parts, a drive prefix, "\" and "/" both
// separators. The rules are the same on every system; the answers come from the file seam.
#pragma once

#include "system/files.hpp"

#include <string>
#include <string_view>

namespace fanfoldr {

// The drive letter a name starts with, upper-cased; 0 without a drive prefix.
char dos_drive(std::string_view name) noexcept;

// Judges a typed name (upper case) by the DOS name rules, against whether its drive exists and
// that drive's current directory below its root, for the length of the full path. Throws "Bad
// file name", "Device unavailable", "Path not found". The name's own faults come first; then a
// relative name on a drive that does not exist ("Device unavailable"), the length of the full
// path, and an absolute name on a drive that does not exist ("Path not found").
void check_dos_name(std::string_view name, bool drive_exists, std::string_view below_root);

// The system's path to use, and what the last part names: its real spelling and kind when an
// entry of that name exists, else the name as typed and no kind.
using resolved_name = found_entry;

// Checks the name, then finds it on the file system part by part, exact bytes first, then the
// first case-insensitive match in byte order. A missing last part gives no kind and a path
// ending in the name as typed. A missing directory part throws "Path not found".
resolved_name resolve_dos_name(const file_system& files, std::string_view name);

} // namespace fanfoldr
