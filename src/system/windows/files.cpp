#include "system/windows/files.hpp"

#include "base/ascii.hpp"
#include "failures/step_rules.hpp"
#include "system/windows/error_table.hpp"
#include "system/windows/full_write.hpp"
#include "system/windows/oem_text.hpp"

#include <windows.h>

#include <algorithm>
#include <array>
#include <optional>
#include <source_location>
#include <string>

namespace fanfoldr {

namespace {

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

std::string join(const std::string& directory, std::string_view part) {
    std::string path = directory;
    if (!path.empty() && !is_separator(path.back()) && path.back() != ':') path += '\\';
    path += part;
    return path;
}

std::string_view last_part(std::string_view path) {
    const auto end = path.find_last_of("\\/:");
    return end == std::string_view::npos ? path : path.substr(end + 1);
}

// "X:\", or the root of the current drive for a path without a drive.
std::wstring root_of(const std::wstring& path) {
    if (path.size() >= 2 && path[1] == L':') return path.substr(0, 2) + L"\\";
    return {};
}

device_kind device_of_path(const std::string& path) {
    if (is_reserved_device_name(last_part(path))) return device_kind::other;
    const std::wstring root = root_of(utf16_from_cp437(path));
    switch (GetDriveTypeW(root.empty() ? nullptr : root.c_str())) {
    case DRIVE_REMOVABLE:
    case DRIVE_FIXED:
    case DRIVE_REMOTE:
    case DRIVE_CDROM:
    case DRIVE_RAMDISK:
        return device_kind::disk;
    default:
        return device_kind::other;
    }
}

device_kind device_of_handle(HANDLE file) {
    return GetFileType(file) == FILE_TYPE_DISK ? device_kind::disk : device_kind::other;
}

[[noreturn]] void raise_system_error(DWORD code, io_step step, device_kind device,
                                     std::source_location where = std::source_location::current()) {
    raise_failure(failure_of_system_error(code), step, device, where);
}

// The seam carries a handle as an integer, as the system itself does for standard handles.
HANDLE handle_of(file_handle file) {
    return reinterpret_cast<HANDLE>(file); // NOLINT(performance-no-int-to-ptr)
}

file_info info_of(HANDLE file, io_step step) {
    if (GetFileType(file) != FILE_TYPE_DISK) return {};
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info))
        raise_system_error(GetLastError(), step, device_kind::disk);
    file_info result;
    result.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? file_kind::directory
                                                                          : file_kind::regular;
    result.length = static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    result.identity = {info.dwVolumeSerialNumber,
                       static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
    return result;
}

// What a lookup takes as no entry: a name that nothing answers to, or a directory part that is
// not there.
bool is_absent(failure what) {
    return what == failure::not_found || what == failure::path_not_found;
}

std::optional<drive_directory> current_directory_of(char drive) {
    const std::wstring name = drive == 0 ? std::wstring(L".") : std::wstring{wchar_t(drive), L':'};
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (n == 0) return std::nullopt;
        if (n < full.size()) {
            full.resize(n);
            break;
        }
        full.resize(n);
    }
    // "X:\dir\sub": the full-path limit counts what is below the root, whatever its characters.
    std::string below = cp437_from_utf16(full);
    const auto root_end = below.find_first_of("\\/");
    below.erase(0, root_end == std::string::npos ? below.size() : root_end);
    while (!below.empty() && is_separator(below.front())) below.erase(0, 1);
    while (!below.empty() && is_separator(below.back())) below.pop_back();
    // Lookups go through the drive's own current directory, not a spelling of it.
    std::string path = drive == 0 ? std::string() : std::string{drive, ':'};
    return drive_directory{path, below};
}

// Looks at a name through a handle that asks for no access, so another program's sharing does
// not stand in the way, and a device that cannot say its attributes still says what it is.
// A lookup takes every absent name as an answer, a look only what the probe may.
std::optional<file_info> look_at(const std::string& path, io_step step, bool for_lookup) {
    if (is_reserved_device_name(last_part(path))) return file_info{};
    const std::wstring name = utf16_from_cp437(path);
    HANDLE file =
        CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        const failure what = failure_of_system_error(code);
        if (for_lookup ? is_absent(what) : is_answer(what, step)) return std::nullopt;
        raise_system_error(code, step, device_of_path(path));
    }
    try {
        const file_info info = info_of(file, step);
        CloseHandle(file);
        return info;
    } catch (...) {
        CloseHandle(file);
        throw;
    }
}

std::optional<file_handle> open_file(const std::string& path, open_mode mode, io_step step) {
    const std::wstring name = utf16_from_cp437(path);
    HANDLE file = INVALID_HANDLE_VALUE;
    if (mode == open_mode::read) {
        file =
            CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    } else {
        // Opened, not recreated: an existing picture keeps its name, spelling and attributes.
        file = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (is_answer(failure_of_system_error(code), step)) return std::nullopt;
        raise_system_error(code, step, device_of_path(path));
    }
    // A pipe under a file's name (a FIFO, where Wine maps one in) takes what fits and then
    // blocks the run for good: no device to write a picture to.
    if (mode == open_mode::create && GetFileType(file) == FILE_TYPE_PIPE) {
        CloseHandle(file);
        raise_system_error(ERROR_DEV_NOT_EXIST, step, device_kind::other);
    }
    return reinterpret_cast<file_handle>(file);
}

// The read-only attribute refuses writing to everyone, administrators too; Wine lets root past
// it at the open, so it is asked here.
void check_writable(const std::string& path, io_step step) {
    const DWORD attributes = GetFileAttributesW(utf16_from_cp437(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        raise_system_error(ERROR_ACCESS_DENIED, step, device_kind::disk);
}

void empty_file(file_handle file, io_step step) {
    HANDLE h = handle_of(file);
    if (GetFileType(h) == FILE_TYPE_DISK && !SetEndOfFile(h))
        raise_system_error(GetLastError(), step, device_kind::disk);
}

std::size_t read_file(file_handle file, char* buffer, std::size_t size) {
    HANDLE h = handle_of(file);
    DWORD got = 0;
    const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!ReadFile(h, buffer, ask, &got, nullptr)) {
        const DWORD code = GetLastError();
        if (code == ERROR_HANDLE_EOF || code == ERROR_BROKEN_PIPE) return 0;
        raise_system_error(code, io_step::read, device_of_handle(h));
    }
    return got;
}

void write_file(file_handle file, const char* bytes, std::size_t size) {
    HANDLE h = handle_of(file);
    if (!full_write(h, bytes, size))
        raise_system_error(GetLastError(), io_step::write, device_of_handle(h));
}

} // namespace

bool is_reserved_device_name(std::string_view part) noexcept {
    std::string_view base = part.substr(0, part.find('.'));
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    constexpr std::array<std::string_view, 4> plain = {"CON", "NUL", "AUX", "PRN"};
    if (std::ranges::any_of(plain,
                            [&](std::string_view d) { return same_name_ignoring_case(base, d); }))
        return true;
    return base.size() == 4 &&
           (same_name_ignoring_case(base.substr(0, 3), "COM") ||
            same_name_ignoring_case(base.substr(0, 3), "LPT")) &&
           base[3] >= '1' && base[3] <= '9';
}

file_system windows_file_system() {
    file_system files;
    files.drive_exists = [](char drive) {
        if (drive == 0) return true;
        const wchar_t root[] = {static_cast<wchar_t>(ascii_upper(drive)), L':', L'\\', 0};
        return GetDriveTypeW(root) != DRIVE_NO_ROOT_DIR;
    };
    files.current_directory = current_directory_of;
    files.root_directory = [](char drive) {
        return drive == 0 ? std::string("\\") : std::string{ascii_upper(drive), ':', '\\'};
    };
    files.lookup = [](const std::string& directory, std::string_view part) -> found_entry {
        std::string path = join(directory, part);
        const std::optional<file_info> info = look_at(path, io_step::probe, true);
        return {std::move(path), info ? std::optional(info->kind) : std::nullopt};
    };
    files.look = [](const std::string& path, io_step step) { return look_at(path, step, false); };
    files.open = open_file;
    files.info = [](file_handle file, io_step step) { return info_of(handle_of(file), step); };
    files.check_writable = check_writable;
    files.empty = empty_file;
    files.read = read_file;
    files.write = write_file;
    files.close = [](file_handle file) {
        HANDLE h = handle_of(file);
        if (!CloseHandle(h)) raise_system_error(GetLastError(), io_step::close, device_kind::disk);
    };
    return files;
}

} // namespace fanfoldr
