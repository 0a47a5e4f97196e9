#include "system/windows/platform.hpp"

#include "system/windows/console_io.hpp"
#include "system/windows/files.hpp"
#include "system/windows/oem_text.hpp"

#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

namespace fanfoldr {

namespace {

// The words of the command line as the system splits them, in code page 437.
std::vector<std::string> system_arguments() {
    std::vector<std::string> words;
    int count = 0;
    LPWSTR* split = CommandLineToArgvW(GetCommandLineW(), &count);
    if (split == nullptr) return words;
    for (int i = 1; i < count; ++i) words.push_back(cp437_from_utf16(split[i]));
    LocalFree(static_cast<HLOCAL>(split));
    return words;
}

} // namespace

platform windows_platform() {
    install_console_restore();
    platform p;
    p.files = windows_file_system();
    p.command_tail = [] { return command_tail_from(GetCommandLineW()); };
    p.arguments = system_arguments;
    p.paint = paint_on_console;
    p.write_stdout = write_stdout_raw;
    p.write_answer = write_answer;
    p.is_console_session = stdin_and_stdout_are_console;
    p.wait_key = wait_key_on_console;
    p.restore = restore_console;
    return p;
}

} // namespace fanfoldr
