// The command-line help drawn under the title box when no usable source is named.
#pragma once

#include "screen/console.hpp"

#include <string>

namespace fanfoldr {

// Draws the help and leaves the cursor at row 22; the caller then ends the run.
void show_usage(console& screen);

// The help of --help: the usage screen's lines as plain text, LF ended, and where to read more.
std::string help_text();

} // namespace fanfoldr
