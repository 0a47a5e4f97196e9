// The Linux system calls the file system rests on, as a table, so tests can watch, count or
// fail them with any errno and still go through the real mapping above. The real set passes
// straight through; each returns what its call returns and leaves errno set on -1.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace fanfoldr {

struct system_calls {
    // With O_NONBLOCK the open itself does not block; the descriptor it gives does.
    std::function<int(const std::string& path, int flags, mode_t mode)> open;
    std::function<ssize_t(int fd, void* buffer, std::size_t size)> read;
    std::function<ssize_t(int fd, const void* buffer, std::size_t size)> write;
    std::function<int(int fd)> close;
    std::function<int(const std::string& path, struct stat& info)> stat;
    std::function<int(int fd, struct stat& info)> fstat;
    // Whether the caller may write to the file at path (W_OK), without opening it.
    std::function<int(const std::string& path, int how)> access;
    std::function<int(int fd, off_t length)> ftruncate;
    // The entry names of a directory, without "." and "..", in no particular order.
    std::function<int(const std::string& path, std::vector<std::string>& names)> list_dir;
    // The working directory as an absolute path; empty when it has none.
    std::function<std::string()> current_dir;

    // For pictures replaced whole.
    std::function<int(const std::string& path, struct stat& info)> lstat;
    std::function<int(const std::string& path, std::string& target)> readlink;
    // The absolute name without links, "." or "..".
    std::function<int(const std::string& path, std::string& real)> realpath;
    std::function<int(int fd, mode_t mode)> fchmod;
    std::function<int(int fd, uid_t owner, gid_t group)> fchown;
    std::function<int(const std::string& from, const std::string& to)> rename;
    // With RENAME_EXCHANGE or RENAME_NOREPLACE.
    std::function<int(const std::string& from, const std::string& to, unsigned flags)> rename2;
    // A new name for the open file fd, even one without a name (O_TMPFILE).
    std::function<int(int fd, const std::string& path)> link_open;
    // A new name for the file at `from`.
    std::function<int(const std::string& from, const std::string& to)> link;
    std::function<uid_t()> effective_user;
    std::function<int(const std::string& path)> unlink;

    // A shared library and its functions; null on failure.
    std::function<void*(const std::string& name)> load_library;
    // The loader's words for the last load that failed.
    std::function<std::string()> library_problem;
    std::function<void*(void* library, const std::string& name)> find_symbol;
};

system_calls linux_system_calls();

} // namespace fanfoldr
