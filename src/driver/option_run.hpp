// The option command line's run, beside the DOS command tail's: the same paper, with files
// named in today's way, pictures replaced whole and one line on standard error per problem.
#pragma once

#include "paper/io_block.hpp"
#include "system/platform.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace fanfoldr {

// The arguments after the program's name, read as options; gives the exit status.
int run_option_command(platform& os, const std::vector<std::string>& args, std::string_view version,
                       const io_blocks& blocks = {});

// The answer to --help: the command tail's usage and then the options.
std::string full_help_text(const platform& os);

} // namespace fanfoldr
