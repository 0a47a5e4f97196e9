// Code page 437 is the OEM code page that names, the command tail and the console speak; the
// system's own calls take UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace fanfoldr {

// Each byte as its character: the glyph table's, except that bytes below 20 stay the ASCII
// controls and FF is the no-break space, so that a name comes back as it went in; 7F is the
// house (U+2302), as it is typed.
std::wstring utf16_from_cp437(std::string_view bytes);

// Each character as its byte; a character that code page 437 lacks becomes "?", a surrogate
// pair included (one character, one "?").
std::string cp437_from_utf16(std::wstring_view text);

// The command tail as a DOS program gets it: the raw command line after the program's name,
// which ends as the C runtime ends it (at a blank or tab outside quotes), with the separating
// blank kept, in code page 437; reading the tail cuts it.
std::string command_tail_from(std::wstring_view command_line);

} // namespace fanfoldr
