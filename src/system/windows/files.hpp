// The file system of Windows: real drives, the system's own case-insensitive lookup, names
// handed over as UTF-16.
#pragma once

#include "system/files.hpp"

#include <cstdint>
#include <string_view>

namespace fanfoldr {

// The spelling of the program's names: code page 437, as the command tail has them, or UTF-8,
// as the option command line has them.
enum class name_text { cp437, utf8 };

file_system windows_file_system(name_text text = name_text::cp437);

// Which file a handle is, as the run compares its files: the volume serial and the file index.
// Some volumes have no serial (Wine on tmpfs), and files on two of them may share an index: a
// file with one name is then told by its final path as well. One with more names (hard links)
// keeps the index alone, so that each of its names is still the same file.
file_identity identity_of(std::uint32_t serial, std::uint64_t index, std::uint32_t links,
                          std::wstring_view final_path) noexcept;

// CON, NUL, AUX, PRN, CONIN$, CONOUT$, COM1 to COM9 and LPT1 to LPT9, with any extension:
// devices in every directory, which are looked at by name only and never opened.
bool is_reserved_device_name(std::string_view part) noexcept;

} // namespace fanfoldr
