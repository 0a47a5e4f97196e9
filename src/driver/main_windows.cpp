#include "driver/main_flow.hpp"
#include "driver/memory_reserve.hpp"
#include "driver/option_run.hpp"
#include "options/options.hpp"
#include "system/windows/console_io.hpp"
#include "system/windows/oem_text.hpp"
#include "system/windows/platform.hpp"
#include "system/windows/wide_names.hpp"

#include <windows.h>

#include <string>
#include <vector>

int main() {
    fanfoldr::keep_memory_reserve(fanfoldr::restore_console);
    // The one choice between the two ways in: the system's split of the command line for
    // options (--help and --version among them, and "/?" alone as --help), else the DOS tail.
    std::string tail = fanfoldr::command_tail_from(GetCommandLineW());
    // cmd.exe leaves the blank before a pipe or redirection on the line.
    tail.erase(tail.find_last_not_of(" \t") + 1);
    std::vector<std::string> args = fanfoldr::command_arguments(GetCommandLineW());
    if (tail == " /?") args = {"--help"};
    if (fanfoldr::is_option_command(args)) {
        fanfoldr::platform os = fanfoldr::windows_platform(fanfoldr::name_text::utf8);
        const int status = fanfoldr::run_option_command(os, args, FANFOLDR_VERSION);
        os.restore();
        return status;
    }
    fanfoldr::platform os = fanfoldr::windows_platform();
    const int status = fanfoldr::run_program(os);
    os.restore();
    return status;
}
