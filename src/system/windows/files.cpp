#include "system/windows/files.hpp"

#include "base/ascii.hpp"
#include "failures/step_rules.hpp"
#include "system/windows/error_table.hpp"
#include "system/windows/full_write.hpp"
#include "system/windows/oem_text.hpp"
#include "system/windows/wide_names.hpp"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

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

// How the program's names become the system's and back: code page 437 for the command tail,
// UTF-8 for the option command line. One file system speaks one of them in every call.
using wide_name = std::wstring (*)(std::string_view);
using narrow_name = std::string (*)(std::wstring_view);
struct name_codec {
    wide_name wide;
    narrow_name narrow;
};

device_kind device_of_path(const std::string& path, wide_name wide) {
    if (is_reserved_device_name(last_part(path))) return device_kind::other;
    const std::wstring root = root_of(wide(path));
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
                                     call_site where = call_site::here()) {
    raise_failure(failure_of_system_error(code), step, device, where);
}

// The seam carries a handle as an integer, as the system itself does for standard handles.
HANDLE handle_of(file_handle file) {
    return reinterpret_cast<HANDLE>(file); // NOLINT(performance-no-int-to-ptr)
}

// The path the system resolves the handle to, links followed; empty where it cannot say.
std::wstring final_path_of(HANDLE file) {
    std::wstring path(MAX_PATH, L'\0');
    for (int tries = 0; tries < 2; ++tries) {
        const DWORD n = GetFinalPathNameByHandleW(
            file, path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(n);
    }
    return {};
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
    // 100-nanosecond steps since 1601.
    const std::uint64_t written = static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime)
                                      << 32 |
                                  info.ftLastWriteTime.dwLowDateTime;
    result.modified = static_cast<std::int64_t>(written / 10000000) - 11644473600;
    const std::uint64_t index =
        static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    const bool needs_path = info.dwVolumeSerialNumber == 0 && info.nNumberOfLinks == 1;
    result.identity = identity_of(info.dwVolumeSerialNumber, index, info.nNumberOfLinks,
                                  needs_path ? final_path_of(file) : std::wstring());
    return result;
}

// Which file a handle is by its volume and file id, as even a handle that may not read the
// file's attributes can say; a volume the system does not tell is 0.
std::optional<FILE_ID_INFO> file_id_of(HANDLE file) {
    if (GetFileType(file) != FILE_TYPE_DISK) return std::nullopt;
    FILE_STANDARD_INFO standard{};
    if (!GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard) ||
        standard.Directory)
        return std::nullopt;
    FILE_ID_INFO id{};
    if (!GetFileInformationByHandleEx(file, FileIdInfo, &id, sizeof id)) return std::nullopt;
    return id;
}

// Standard output redirected to a file may be a handle that tells its file id but not its
// volume (Wine): the id alone then decides, which at worst refuses a file of the same id on
// another volume.
bool same_file(HANDLE a, HANDLE b) {
    const std::optional<FILE_ID_INFO> one = file_id_of(a);
    const std::optional<FILE_ID_INFO> other = file_id_of(b);
    if (!one || !other) return false;
    const bool same_volume = one->VolumeSerialNumber == other->VolumeSerialNumber ||
                             one->VolumeSerialNumber == 0 || other->VolumeSerialNumber == 0;
    return same_volume && std::memcmp(&one->FileId, &other->FileId, sizeof one->FileId) == 0;
}

// What find_entry takes as no entry: a name that nothing answers to, or a directory part that is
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
// find_entry takes every absent name as an answer, path_info only what the probe may.
std::optional<file_info> look_at(const std::string& path, io_step step, bool for_lookup,
                                 wide_name wide) {
    if (is_reserved_device_name(last_part(path))) return file_info{};
    const std::wstring name = wide(path);
    HANDLE file =
        CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        const failure what = failure_of_system_error(code);
        if (for_lookup ? is_absent(what) : is_answer(what, step)) return std::nullopt;
        // A device that will not open (a socket, where Wine maps one in) holds nothing to read:
        // at the probe it is there and empty; as a picture its open fails as a device's.
        if (code == error_no_such_device && step == io_step::probe) return file_info{};
        raise_system_error(code, step, device_of_path(path, wide));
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

std::optional<file_handle> open_file(const std::string& path, open_mode mode, io_step step,
                                     wide_name wide) {
    const std::wstring name = wide(path);
    HANDLE file = INVALID_HANDLE_VALUE;
    if (mode != open_mode::create) {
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
        raise_system_error(code, step, device_of_path(path, wide));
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
void check_writable(const std::string& path, io_step step, wide_name wide) {
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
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

// The temporaries not yet renamed or removed, for the console's control handler, which runs on
// a thread of its own when Ctrl-C or Ctrl-Break ends the process.
struct temporaries {
    // Recursive: a picture's placing holds it throughout, its temporaries' changes within.
    CRITICAL_SECTION lock;
    std::vector<std::wstring> names;
    // How each picture already in place goes back until all of its file's are: the old one kept
    // under `kept` takes `to` again, or, none kept, the new one leaves.
    struct way_back {
        std::wstring kept;
        std::wstring to;
    };
    std::vector<way_back> ways_back;
    // Handles of temporaries that the system deletes when they close: a process that is
    // killed outright closes them too.
    std::vector<HANDLE> doomed;
    temporaries() { InitializeCriticalSection(&lock); }
};

temporaries& held_temporaries() {
    static temporaries held;
    return held;
}

class holding {
  public:
    holding() : held_(held_temporaries()) { EnterCriticalSection(&held_.lock); }
    ~holding() { LeaveCriticalSection(&held_.lock); }
    holding(const holding&) = delete;
    holding& operator=(const holding&) = delete;
    temporaries* operator->() const { return &held_; }

  private:
    temporaries& held_;
};

void hold_temporary(const std::wstring& name) {
    const holding held;
    held->names.push_back(name);
}

void release_temporary(const std::wstring& name) {
    const holding held;
    std::erase(held->names, name);
}

// Runs before the console's own handler, which ends the process; held until then, so that no
// temporary is made, renamed or put back while they are being removed, and a file's pictures
// are all old again.
BOOL WINAPI remove_temporaries(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    temporaries& held = held_temporaries();
    EnterCriticalSection(&held.lock);
    for (auto back = held.ways_back.rbegin(); back != held.ways_back.rend(); ++back) {
        if (back->kept.empty())
            DeleteFileW(back->to.c_str());
        else if (MoveFileExW(back->kept.c_str(), back->to.c_str(), MOVEFILE_REPLACE_EXISTING))
            std::erase(held.names, back->kept);
    }
    held.ways_back.clear();
    for (const std::wstring& name : held.names) DeleteFileW(name.c_str());
    held.names.clear();
    return FALSE;
}

bool set_delete_on_close(HANDLE file, bool on) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = on ? TRUE : FALSE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

void doom(HANDLE file) {
    if (!set_delete_on_close(file, true)) return;
    temporaries& held = held_temporaries();
    EnterCriticalSection(&held.lock);
    held.doomed.push_back(file);
    LeaveCriticalSection(&held.lock);
}

// A temporary closed by the program itself stays, to be renamed or removed by name.
void spare(HANDLE file) {
    temporaries& held = held_temporaries();
    EnterCriticalSection(&held.lock);
    const bool doomed = std::erase(held.doomed, file) != 0;
    LeaveCriticalSection(&held.lock);
    if (doomed) set_delete_on_close(file, false);
}

std::wstring directory_of(const std::wstring& path) {
    const std::size_t end = path.find_last_of(L"\\/:");
    if (end == std::wstring::npos) return L".";
    if (end == 0 || path[end] == L':' || path[end - 1] == L':') return path.substr(0, end + 1);
    return path.substr(0, end);
}

// The path the system resolves an existing name to, links followed; empty where it cannot say.
std::wstring final_path_of_name(const std::wstring& path) {
    HANDLE file =
        CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::wstring name(MAX_PATH, L'\0');
    DWORD n = GetFinalPathNameByHandleW(file, name.data(), static_cast<DWORD>(name.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n >= name.size()) {
        name.resize(n + 1);
        n = GetFinalPathNameByHandleW(file, name.data(), static_cast<DWORD>(name.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    }
    CloseHandle(file);
    if (n == 0 || n >= name.size()) return {};
    name.resize(n);
    return name;
}

// An existing name as the system resolves it; a new one in its directory's resolved spelling,
// so that two names of one file that does not exist yet compare equal, as on Linux.
std::string final_path(const std::string& path, name_codec names) {
    const std::wstring wide = names.wide(path);
    if (const std::wstring found = final_path_of_name(wide); !found.empty())
        return names.narrow(found);
    const std::size_t end = wide.find_last_of(L"\\/:");
    const std::wstring directory = end == std::wstring::npos       ? std::wstring(L".")
                                   : end == 0 || wide[end] == L':' ? wide.substr(0, end + 1)
                                                                   : wide.substr(0, end);
    const std::wstring found = final_path_of_name(directory);
    if (found.empty()) return path;
    const std::wstring part = end == std::wstring::npos ? wide : wide.substr(end + 1);
    return names.narrow(found + (found.ends_with(L'\\') ? L"" : L"\\") + part);
}

// The read-only attribute, or another program holding the file without letting it be removed,
// would refuse its replacement.
void check_replaceable(const std::wstring& path, io_step step) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
        raise_system_error(ERROR_ACCESS_DENIED, step, device_kind::disk);
    HANDLE file =
        CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        return;
    }
    const DWORD code = GetLastError();
    if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION)
        raise_system_error(code, step, device_kind::disk);
}

// A name beside `path` that no file has, for the old picture kept until every picture of the
// file is in place.
std::wstring kept_name(const std::wstring& path) {
    static unsigned count = 0;
    const std::wstring directory = directory_of(path);
    const std::wstring stem =
        directory +
        (directory.ends_with(L'\\') || directory.ends_with(L'/') || directory.ends_with(L':')
             ? L""
             : L"\\");
    wchar_t suffix[40];
    swprintf(suffix, 40, L".fanfoldr-%lu-k%u-%lx", GetCurrentProcessId(), count++,
             static_cast<unsigned long>(GetTickCount()) & 0xFFFFFFu);
    return stem + suffix;
}

// The new picture takes the old one's place, and its attributes; the old is kept under a name
// of its own until every picture of the file is in place.
// The control handler waits while a picture changes places and its way back is noted, so that
// it never finds one without the other.
std::string place(const std::string& from, const std::string& to, name_codec names) {
    const std::wstring source = names.wide(from);
    const std::wstring target = names.wide(to);
    const holding held;
    // Noted after the rename without a failure that could leave the picture with no way back.
    held->ways_back.reserve(held->ways_back.size() + 1);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (!MoveFileExW(source.c_str(), target.c_str(), 0))
            raise_system_error(GetLastError(), io_step::create_output, device_kind::disk);
        release_temporary(source);
        held->ways_back.push_back({std::wstring(), target});
        return {};
    }
    for (int attempt = 0;; ++attempt) {
        const std::wstring kept = kept_name(target);
        hold_temporary(kept);
        if (ReplaceFileW(target.c_str(), source.c_str(), kept.c_str(),
                         REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
            release_temporary(source);
            held->ways_back.push_back({kept, target});
            // Not every system carries them over itself.
            constexpr DWORD kept_attributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                              FILE_ATTRIBUTE_ARCHIVE |
                                              FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
            if ((attributes & kept_attributes) != 0)
                SetFileAttributesW(target.c_str(), attributes & kept_attributes);
            return names.narrow(kept);
        }
        const DWORD code = GetLastError();
        release_temporary(kept);
        if ((code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) || attempt == 100)
            raise_system_error(code, io_step::create_output, device_kind::disk);
    }
}

void add_replacement_calls(file_system& files, name_codec names) {
    const wide_name wide = names.wide;
    // An existing name is asked where its links lead; a new one has none to follow.
    files.resolve_links = [names](const std::string& path) { return final_path(path, names); };
    files.create_temp = [names, wide](const std::string& beside, std::uint32_t) -> temp_file {
        static const bool installed = SetConsoleCtrlHandler(remove_temporaries, TRUE) != 0;
        (void)installed;
        const std::wstring directory = directory_of(wide(beside));
        static unsigned count = 0;
        const std::wstring stem =
            directory +
            (directory.ends_with(L'\\') || directory.ends_with(L'/') || directory.ends_with(L':')
                 ? L""
                 : L"\\");
        for (unsigned attempt = 0;; ++attempt) {
            wchar_t suffix[40];
            swprintf(suffix, 40, L".fanfoldr-%lu-%u-%lx", GetCurrentProcessId(), count++,
                     static_cast<unsigned long>(GetTickCount() ^ (attempt * 2654435761u)) &
                         0xFFFFFFu);
            const std::wstring name = stem + suffix;
            // Held before the file exists, so no moment leaves it out of the handler's reach.
            hold_temporary(name);
            HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file != INVALID_HANDLE_VALUE) {
                doom(file);
                temp_file temp{
                    names.narrow(name), reinterpret_cast<file_handle>(file), {}, beside, {}};
                try {
                    temp.identity = info_of(file, io_step::create_output).identity;
                } catch (const run_error&) {
                    // A file system that cannot say: the name is trusted at its placing.
                }
                return temp;
            }
            const DWORD code = GetLastError();
            release_temporary(name);
            if ((code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) || attempt == 100)
                raise_system_error(code, io_step::create_output, device_of_path(beside, wide));
        }
    };
    files.check_replaceable = [wide](const std::string& path, io_step step) {
        check_replaceable(wide(path), step);
    };
    files.place = [names](const temp_file& temp, const std::string& to) {
        // Only the file the run made takes the picture's place, not what its name holds now.
        if (temp.identity != file_identity{}) {
            const std::optional<file_info> now =
                look_at(temp.path, io_step::create_output, false, names.wide);
            if (!now || now->identity != temp.identity)
                raise_system_error(ERROR_ACCESS_DENIED, io_step::create_output, device_kind::disk);
        }
        return place(temp.path, to, names);
    };
    files.put_back = [wide](const temp_file&, const std::string& kept, const std::string& to) {
        const std::wstring target = wide(to);
        const holding held;
        std::erase_if(held->ways_back, [&](const auto& back) { return back.to == target; });
        if (kept.empty()) {
            DeleteFileW(target.c_str());
            return;
        }
        const std::wstring old = wide(kept);
        if (MoveFileExW(old.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
            release_temporary(old);
    };
    files.remove_temp = [wide](const std::string& path) {
        // From the first removal after a file's placing on, none of its pictures goes back.
        const holding held;
        held->ways_back.clear();
        if (path.empty()) return;
        const std::wstring name = wide(path);
        DeleteFileW(name.c_str());
        release_temporary(name);
    };
    files.standard_input = [] {
        return reinterpret_cast<file_handle>(GetStdHandle(STD_INPUT_HANDLE));
    };
    files.standard_output = [] {
        return reinterpret_cast<file_handle>(GetStdHandle(STD_OUTPUT_HANDLE));
    };
}

} // namespace

file_identity identity_of(std::uint32_t serial, std::uint64_t index, std::uint32_t links,
                          std::wstring_view final_path) noexcept {
    if (serial != 0 || links != 1 || final_path.empty()) return {serial, index};
    // A volume of its own for each final path: above every serial, which has 32 bits.
    std::uint64_t hash = 14695981039346656037u;
    for (const wchar_t c : final_path)
        hash = (hash ^ static_cast<std::uint16_t>(c)) * 1099511628211u;
    return {hash | std::uint64_t{1} << 63, index};
}

bool is_reserved_device_name(std::string_view part) noexcept {
    std::string_view base = part.substr(0, part.find('.'));
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    constexpr std::array<std::string_view, 6> plain = {"CON", "NUL",    "AUX",
                                                       "PRN", "CONIN$", "CONOUT$"};
    if (std::ranges::any_of(plain,
                            [&](std::string_view d) { return same_name_ignoring_case(base, d); }))
        return true;
    return base.size() == 4 &&
           (same_name_ignoring_case(base.substr(0, 3), "COM") ||
            same_name_ignoring_case(base.substr(0, 3), "LPT")) &&
           base[3] >= '1' && base[3] <= '9';
}

std::wstring wide_from_cp437(std::string_view path) {
    return utf16_from_cp437(path);
}
std::wstring wide_from_utf8(std::string_view path) {
    return utf16_from_utf8(path);
}
std::string cp437_from_wide(std::wstring_view path) {
    return cp437_from_utf16(path);
}
std::string utf8_from_wide(std::wstring_view path) {
    return utf8_from_utf16(path);
}

file_system windows_file_system(name_text text) {
    const name_codec names = text == name_text::utf8 ? name_codec{wide_from_utf8, utf8_from_wide}
                                                     : name_codec{wide_from_cp437, cp437_from_wide};
    const wide_name wide = names.wide;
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
    files.find_entry = [wide](const std::string& directory, std::string_view part) -> found_entry {
        std::string path = join(directory, part);
        const std::optional<file_info> info = look_at(path, io_step::probe, true, wide);
        return {std::move(path), info ? std::optional(info->kind) : std::nullopt};
    };
    files.path_info = [wide](const std::string& path, io_step step) {
        return look_at(path, step, false, wide);
    };
    files.open = [wide](const std::string& path, open_mode mode, io_step step) {
        return open_file(path, mode, step, wide);
    };
    files.handle_info = [](file_handle file, io_step step) {
        return info_of(handle_of(file), step);
    };
    files.check_writable = [wide](const std::string& path, io_step step) {
        check_writable(path, step, wide);
    };
    files.truncate = empty_file;
    files.read = read_file;
    files.write = write_file;
    files.close = [](file_handle file) {
        HANDLE h = handle_of(file);
        spare(h);
        if (!CloseHandle(h)) raise_system_error(GetLastError(), io_step::close, device_kind::disk);
    };
    files.same_file = [](file_handle a, file_handle b) {
        return same_file(handle_of(a), handle_of(b));
    };
    add_replacement_calls(files, names);
    return files;
}

} // namespace fanfoldr
