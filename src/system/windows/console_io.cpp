#include "system/windows/console_io.hpp"

#include "system/windows/console_cells.hpp"
#include "system/windows/error_table.hpp"
#include "system/windows/full_write.hpp"

#include <windows.h>

#include <atomic>

namespace fanfoldr {

namespace {

// What the run changed on the console, where the control handler's thread can reach it.
std::atomic<bool> device_chosen{false};
std::atomic<HANDLE> painting_handle{nullptr}; // once chosen, null: nowhere to paint
std::atomic<bool> attribute_saved{false};
std::atomic<WORD> original_attribute{0};
std::atomic<HANDLE> input_handle{nullptr}; // the console whose input mode saved_mode restores
std::atomic<DWORD> saved_input_mode{0};

constexpr DWORD key_pause_ms = 250;
constexpr DWORD leftover_wait_ms = 50;
constexpr DWORD control_c_exit = 0xC000013A; // STATUS_CONTROL_C_EXIT

bool is_console(HANDLE handle) {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

HANDLE painting_device() {
    if (device_chosen.load()) return painting_handle.load();
    HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
    if (!is_console(handle)) {
        handle =
            CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (!is_console(handle)) {
            if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
            handle = nullptr;
        }
    }
    painting_handle.store(handle);
    device_chosen.store(true);
    return handle;
}

// A clear covers the whole visible window, in the colours the console had before the run.
void clear_window(HANDLE out, SMALL_RECT window, WORD attribute) {
    const DWORD width = static_cast<DWORD>(window.Right - window.Left + 1);
    for (SHORT row = window.Top; row <= window.Bottom; ++row) {
        DWORD done = 0;
        const COORD start{window.Left, row};
        FillConsoleOutputCharacterW(out, L' ', width, start, &done);
        FillConsoleOutputAttribute(out, attribute, width, start, &done);
    }
}

// Keys typed before the wait go, those the console already holds and those it hands over only
// once input is asked for (Wine's console of a terminal does): whatever comes within a short
// window is read and dropped.
void discard_typed_ahead(HANDLE in) {
    INPUT_RECORD junk[64];
    DWORD read = 0;
    while (WaitForSingleObject(in, leftover_wait_ms) == WAIT_OBJECT_0 &&
           ReadConsoleInputW(in, junk, 64, &read) && read > 0) {}
    FlushConsoleInputBuffer(in);
}

void restore_input_mode() noexcept {
    HANDLE in = input_handle.exchange(nullptr);
    if (in != nullptr) SetConsoleMode(in, saved_input_mode.load());
}

BOOL WINAPI on_console_control(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
        restore_console();
        ExitProcess(control_c_exit);
    default:
        return FALSE;
    }
}

// Writes to standard output byte for byte; false when it failed, GetLastError telling why.
bool write_stdout_all(std::string_view bytes) noexcept {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) return true; // nowhere to write to
    return full_write(out, bytes.data(), bytes.size());
}

} // namespace

bool is_key_press(const INPUT_RECORD& record) noexcept {
    if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) return false;
    // Shift, Ctrl, Alt and the lock keys alone are no key to a user asked to hit one.
    switch (record.Event.KeyEvent.wVirtualKeyCode) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN:
        return false;
    default:
        return true;
    }
}

void paint_on_console(console& screen) {
    HANDLE out = painting_device();
    const console_events events = take_pending_events(screen);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (out == nullptr || !GetConsoleScreenBufferInfo(out, &info)) return;
    if (!attribute_saved.exchange(true)) original_attribute.store(info.wAttributes);

    const SMALL_RECT window = info.srWindow;
    if (events.clear) clear_window(out, window, original_attribute.load());
    console_picture picture = picture_for_window(screen, window);
    WriteConsoleOutputW(out, picture.cells.data(), picture.size, COORD{0, 0}, &picture.region);
    for (int i = 0; i < events.bells; ++i) {
        DWORD written = 0;
        WriteConsoleW(out, L"\a", 1, &written, nullptr);
    }
    SetConsoleCursorPosition(out, picture.cursor);
    SetConsoleTextAttribute(out, attribute_of(screen.foreground, screen.background));
}

void write_stdout_raw(std::string_view bytes) noexcept {
    write_stdout_all(bytes);
}

bool stdin_and_stdout_are_console() {
    return is_console(GetStdHandle(STD_INPUT_HANDLE)) &&
           is_console(GetStdHandle(STD_OUTPUT_HANDLE));
}

bool stdout_is_console() {
    return is_console(GetStdHandle(STD_OUTPUT_HANDLE));
}

bool stdout_shows_utf8() {
    return is_console(GetStdHandle(STD_OUTPUT_HANDLE)) && GetConsoleOutputCP() == CP_UTF8;
}

void wait_key_on_console() {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (in == nullptr || in == INVALID_HANDLE_VALUE || !GetConsoleMode(in, &mode)) return;
    saved_input_mode.store(mode);
    input_handle.store(in);
    // Keys only, unechoed, one at a time; Ctrl-C still reaches the control handler.
    SetConsoleMode(in, ENABLE_PROCESSED_INPUT);

    Sleep(key_pause_ms);
    discard_typed_ahead(in);
    INPUT_RECORD record{};
    for (DWORD read = 0; ReadConsoleInputW(in, &record, 1, &read) && read == 1;)
        if (is_key_press(record)) break;
    restore_input_mode();
}

void install_console_restore() {
    SetConsoleCtrlHandler(on_console_control, TRUE);
}

void restore_console() noexcept {
    if (attribute_saved.exchange(false)) {
        HANDLE out = painting_handle.load();
        if (out != nullptr) SetConsoleTextAttribute(out, original_attribute.load());
    }
    restore_input_mode();
}

} // namespace fanfoldr
