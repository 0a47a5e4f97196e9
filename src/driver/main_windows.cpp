#include "driver/main_flow.hpp"
#include "driver/memory_reserve.hpp"
#include "screen/usage.hpp"
#include "system/windows/console_io.hpp"
#include "system/windows/oem_text.hpp"
#include "system/windows/platform.hpp"

#include <windows.h>

#include <string>

int main() {
    fanfoldr::keep_memory_reserve(fanfoldr::restore_console);
    // The same two questions as on Linux, asked of the whole tail.
    const std::string tail = fanfoldr::command_tail_from(GetCommandLineW());
    if (tail == " --help" || tail == " --version") {
        fanfoldr::write_stdout_raw(tail == " --help"
                                       ? fanfoldr::help_text()
                                       : std::string("fanfoldr ") + FANFOLDR_VERSION + "\n");
        return 0;
    }
    fanfoldr::platform os = fanfoldr::windows_platform();
    const int status = fanfoldr::run_program(os);
    os.restore();
    return status;
}
