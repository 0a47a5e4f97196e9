// The file system of Windows: real drives, the system's own case-insensitive lookup, names
// handed over as UTF-16.
#pragma once

#include "system/files.hpp"

#include <string_view>

namespace fanfoldr {

// The spelling of the program's names: code page 437, as the command tail has them, or UTF-8,
// as the option command line has them.
enum class name_text { cp437, utf8 };

file_system windows_file_system(name_text text = name_text::cp437);

// CON, NUL, AUX, PRN, COM1 to COM9 and LPT1 to LPT9, with any extension: devices in every
// directory, which are looked at by name only and never opened.
bool is_reserved_device_name(std::string_view part) noexcept;

} // namespace fanfoldr
