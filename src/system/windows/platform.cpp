#include "system/windows/platform.hpp"

#include "system/windows/console_io.hpp"
#include "system/windows/files.hpp"
#include "system/windows/oem_text.hpp"
#include "system/windows/wide_names.hpp"

#include <windows.h>

namespace fanfoldr {

platform windows_platform(name_text names) {
    install_console_restore();
    platform p;
    p.files = windows_file_system(names);
    p.command_tail = [] { return command_tail_from(GetCommandLineW()); };
    p.paint = paint_on_console;
    p.write_stdout = write_stdout_raw;
    p.is_console_session = stdin_and_stdout_are_console;
    p.stdout_shows_utf8 = stdout_shows_utf8;
    p.stdout_is_terminal = stdout_is_console;
    p.wait_key = wait_key_on_console;
    p.restore = restore_console;
    p.write_stderr = write_stderr_line;
    // The DOS tail's words are code page 437, as typed into its command tail.
    if (names == name_text::cp437)
        p.write_stderr = [](std::string_view line) noexcept {
            try {
                write_stderr_line(utf8_from_utf16(utf16_from_cp437(line)));
            } catch (...) {
                // Out of memory for a message: it has nowhere to go.
            }
        };
    p.path_separators = "\\/:";
    p.opened_name = name_windows_opens;
    return p;
}

} // namespace fanfoldr
