// The two questions a user may ask in place of a conversion.
#pragma once

#include <span>
#include <string>

namespace fanfoldr {

enum class question { none, help, version };

// --help or --version as the one word after the program's name, the words split as the system
// splits its command line: blanks around the option (cmd.exe keeps one before a redirection)
// do not count, more words make a command tail like any other.
question question_asked(std::span<const std::string> arguments) noexcept;

} // namespace fanfoldr
