#include "system/windows/platform.hpp"

#include "system/windows/console_io.hpp"
#include "system/windows/files.hpp"
#include "system/windows/oem_text.hpp"

#include <windows.h>

namespace fanfoldr {

platform windows_platform() {
    install_console_restore();
    platform p;
    p.files = windows_file_system();
    p.command_tail = [] { return command_tail_from(GetCommandLineW()); };
    p.paint = paint_on_console;
    p.write_stdout = write_stdout_raw;
    p.is_console_session = stdin_and_stdout_are_console;
    p.wait_key = wait_key_on_console;
    p.restore = restore_console;
    return p;
}

} // namespace fanfoldr
