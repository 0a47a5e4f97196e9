#include "driver/main_flow.hpp"
#include "driver/memory_reserve.hpp"
#include "screen/usage.hpp"
#include "system/windows/console_io.hpp"
#include "system/windows/error_table.hpp"
#include "system/windows/oem_text.hpp"
#include "system/windows/platform.hpp"

#include <windows.h>

#include <string>

namespace {

// The whole answer to --help or --version, or the run error of the write that failed.
int answer(const std::string& text) {
    if (fanfoldr::write_stdout_all(text)) return 0;
    const DWORD code = GetLastError();
    const bool disk = GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_DISK;
    return fanfoldr::run_error_for_system_error(code, fanfoldr::io_step::write,
                                                disk ? fanfoldr::device_kind::disk
                                                     : fanfoldr::device_kind::other);
}

} // namespace

int main() {
    fanfoldr::keep_memory_reserve(fanfoldr::restore_console);
    // The same two questions as on Linux, asked of the whole tail.
    const std::string tail = fanfoldr::command_tail_from(GetCommandLineW());
    if (tail == " --help" || tail == " --version") {
        return answer(tail == " --help" ? fanfoldr::help_text()
                                        : std::string("fanfoldr ") + FANFOLDR_VERSION + "\n");
    }
    fanfoldr::platform os = fanfoldr::windows_platform();
    const int status = fanfoldr::run_program(os);
    os.restore();
    return status;
}
