// The option command line's names on Windows: the system's UTF-16 carried as UTF-8, with a
// lone surrogate as its own three bytes, so that every name the system allows goes there and
// back unchanged.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fanfoldr {

std::string utf8_from_utf16(std::wstring_view text);
std::wstring utf16_from_utf8(std::string_view bytes);

// A UTF-8 line as the bytes of a code page, with CR LF line ends; a character that the code
// page lacks is its default character ("?").
std::string text_in_code_page(std::string_view line, unsigned code_page);

// A message line on standard error: characters on a console; into a file or pipe, the text in
// the console's output code page (without a console, the system's code page) with CR LF.
// Failures are ignored.
void write_stderr_line(std::string_view line) noexcept;

// What Windows opens for a path: the blanks and dots at the end of its last part dropped, as
// the system drops them ("b.txt." and "b.txt " open b.txt), unless the path ends in a separator
// or its last part is all dots and blanks (".", "..").
std::string name_windows_opens(std::string_view path);

// The arguments after the program's name, as the system splits a command line.
std::vector<std::string> command_arguments(const wchar_t* command_line);

} // namespace fanfoldr
