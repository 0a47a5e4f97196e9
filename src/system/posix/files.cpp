#include "system/posix/files.hpp"

#include "base/ascii.hpp"
#include "failures/step_rules.hpp"
#include "system/posix/errno_map.hpp"
#include "system/posix/full_write.hpp"
#include "system/posix/replacement.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <vector>

namespace fanfoldr {

namespace {

file_kind kind_of(const struct stat& info) {
    if (S_ISREG(info.st_mode)) return file_kind::regular;
    if (S_ISDIR(info.st_mode)) return file_kind::directory;
    return file_kind::other;
}

file_info info_of(const struct stat& info) {
    return {kind_of(info),
            static_cast<std::uint64_t>(info.st_size),
            {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)},
            static_cast<std::int64_t>(info.st_mtime),
            static_cast<std::uint32_t>(info.st_mode & 07777)};
}

std::string join(const std::string& directory, std::string_view part) {
    std::string path = directory;
    if (path.empty() || path.back() != '/') path += '/';
    path += part;
    return path;
}

// The entry of a directory that a part names: its exact bytes when they name something, else the
// first entry in byte order that matches ignoring case and names something (not a dangling link).
found_entry find_entry(const system_calls& calls, const std::string& directory,
                       std::string_view part) {
    std::string exact = join(directory, part);
    struct stat info {};
    if (calls.stat(exact, info) == 0) return {exact, kind_of(info)};
    if (errno != ENOENT) raise_errno(io_step::probe);

    std::vector<std::string> names;
    if (calls.list_dir(directory, names) != 0) {
        // A directory that may be searched but not read still serves exact names.
        if (errno == EACCES) return {exact, std::nullopt};
        raise_errno(io_step::probe);
    }
    std::erase_if(names,
                  [&](const std::string& entry) { return !same_name_ignoring_case(entry, part); });
    std::ranges::sort(names);
    for (const std::string& entry : names) {
        std::string path = join(directory, entry);
        if (calls.stat(path, info) == 0) return {path, kind_of(info)};
        if (errno != ENOENT) raise_errno(io_step::probe);
    }
    return {exact, std::nullopt};
}

int open_flags(open_mode mode) {
    switch (mode) {
    case open_mode::read:
        // Non-blocking so a name swapped for a FIFO since the probe cannot hang the open.
        return O_RDONLY | O_NONBLOCK;
    case open_mode::stream:
        return O_RDONLY;
    case open_mode::create:
        break;
    }
    // A FIFO nobody reads, or a socket, fails at once (ENXIO) instead of hanging the run. No
    // O_TRUNC: what the name leads to is judged on the open descriptor before it is emptied.
    return O_WRONLY | O_CREAT | O_NONBLOCK;
}

} // namespace

file_system linux_file_system(system_calls calls) {
    auto sys = std::make_shared<const system_calls>(std::move(calls));
    file_system files;
    files.drive_exists = [](char drive) { return drive == 0 || ascii_upper(drive) == 'C'; };
    files.current_directory = [sys](char) -> std::optional<drive_directory> {
        std::string path = sys->current_dir();
        // Removed, or out of reach: there is no current directory to be relative to.
        if (path.empty()) return std::nullopt;
        std::string_view below_root = path;
        while (!below_root.empty() && below_root.front() == '/') below_root.remove_prefix(1);
        while (!below_root.empty() && below_root.back() == '/') below_root.remove_suffix(1);
        return drive_directory{path, std::string(below_root)};
    };
    files.root_directory = [](char) { return std::string("/"); };
    files.find_entry = [sys](const std::string& directory, std::string_view part) {
        return find_entry(*sys, directory, part);
    };
    files.path_info = [sys](const std::string& path, io_step step) -> std::optional<file_info> {
        struct stat info {};
        if (sys->stat(path, info) != 0) {
            if (is_answer(failure_of_errno(errno), step)) return std::nullopt;
            raise_errno(step);
        }
        return info_of(info);
    };
    files.open = [sys](const std::string& path, open_mode mode,
                       io_step step) -> std::optional<file_handle> {
        const int fd = sys->open(path, open_flags(mode), 0666);
        if (fd < 0) {
            if (is_answer(failure_of_errno(errno), step)) return std::nullopt;
            raise_errno(step);
        }
        return fd;
    };
    files.handle_info = [sys](file_handle file, io_step step) {
        struct stat info {};
        if (sys->fstat(static_cast<int>(file), info) != 0) raise_errno(step);
        return info_of(info);
    };
    files.check_writable = [sys](const std::string& path, io_step step) {
        if (sys->access(path, W_OK) != 0 && errno != ENOENT) raise_errno(step);
    };
    files.truncate = [sys](file_handle file, io_step step) {
        if (sys->ftruncate(static_cast<int>(file), 0) != 0) raise_errno(step);
    };
    files.read = [sys](file_handle file, char* buffer, std::size_t size) {
        const ssize_t n = sys->read(static_cast<int>(file), buffer, size);
        if (n < 0) raise_errno(io_step::read);
        return static_cast<std::size_t>(n);
    };
    files.write = [sys](file_handle file, const char* bytes, std::size_t size) {
        if (!full_write(sys->write, static_cast<int>(file), bytes, size))
            raise_errno(io_step::write);
    };
    files.close = [sys](file_handle file) {
        // Linux has closed the descriptor even when close was interrupted.
        if (sys->close(static_cast<int>(file)) != 0 && errno != EINTR) raise_errno(io_step::close);
    };
    files.same_file = [sys](file_handle a, file_handle b) {
        struct stat one {};
        struct stat other {};
        return sys->fstat(static_cast<int>(a), one) == 0 &&
               sys->fstat(static_cast<int>(b), other) == 0 && S_ISREG(one.st_mode) &&
               S_ISREG(other.st_mode) && one.st_dev == other.st_dev && one.st_ino == other.st_ino;
    };
    add_replacement_calls(files, sys);
    return files;
}

} // namespace fanfoldr
