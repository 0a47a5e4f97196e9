// A name as a message may show it: as it is, unless its bytes could act on the terminal or are
// no text at all.
#pragma once

#include <string>
#include <string_view>

namespace fanfoldr {

// The name itself when it is valid UTF-8 without control characters (C0, DEL, C1); else quoted
// as a shell reads it back, the text between single quotes and each other byte as $'\ooo' (or
// $'\n' and the like), so that no byte of it reaches the terminal raw and no newline splits a
// message: 'x'$'\033'']0;t'$'\a''.txt'.
std::string quoted_name(std::string_view name);

// Whether quoted_name changes the name.
bool needs_quoting(std::string_view name) noexcept;

} // namespace fanfoldr
