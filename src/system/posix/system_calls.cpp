/*
 * Builds the table of calls through which the rest of the program reaches the kernel and the
 * dynamic loader. Calls that need a loop, a growing buffer or a second try have helper functions;
 * the others are thin lambdas that turn strings into C strings. The int and ssize_t entries report
 * failure as -1 with errno set, and callers branch on that errno, so cleanup after a failure must
 * not disturb it. The table holds no state of its own.
 */
#include "system/posix/system_calls.hpp"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace fanfoldr {

namespace {

// The names are cleared only once the directory is open, so a failed open leaves the caller's list
// as it was, while a failure midway leaves the entries read so far.
int list_directory(const std::string& path, std::vector<std::string>& names) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.c_str()), ::closedir);
    if (!dir) return -1;
    names.clear();
    for (;;) {
        // readdir returns null both at the end and on an error, and leaves errno alone at the end;
        // only a zero set before each call tells the two apart.
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) return errno == 0 ? 0 : -1;
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
}

std::string working_directory() {
    std::string path(PATH_MAX, '\0');
    while (::getcwd(path.data(), path.size()) == nullptr) {
        if (errno != ERANGE) return std::string();
        path.resize(path.size() * 2);
    }
    // The buffer is longer than the path, so the string is cut at the terminator getcwd wrote;
    // otherwise it would carry trailing null characters.
    path.resize(std::char_traits<char>::length(path.c_str()));
    return path;
}

// Only an interrupted read is repeated; a short count goes back as it is, and 0 means the end of
// the file.
ssize_t retrying_read(int fd, void* buffer, std::size_t size) {
    ssize_t n;
    do n = ::read(fd, buffer, size);
    while (n < 0 && errno == EINTR);
    return n;
}

// The link's target, however long.
int read_link(const std::string& path, std::string& target) {
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0) return -1;
        // readlink cuts a long target without an error, so a full buffer may be a cut one: 255
        // bytes fit in 256, but a target of exactly 256 goes round again with 512.
        if (static_cast<std::size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(n));
            target = std::move(buffer);
            return 0;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// Through the process's own view of its descriptors, which needs no privilege; without it,
// by the descriptor itself, which does.
int link_open_file(int fd, const std::string& path) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    // Only ENOENT, as when /proc is not mounted, leads to the second way. Others return at once,
    // among them EEXIST, on which the caller tries another name.
    if (errno != ENOENT) return -1;
    return ::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH);
}

} // namespace

system_calls linux_system_calls() {
    system_calls ops;
    ops.open = [](const std::string& path, int flags, mode_t mode) {
        int fd;
        do fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
        while (fd < 0 && errno == EINTR);
        // O_NONBLOCK is for the open alone; what is opened then blocks as any file does, so a
        // slow reader of a picture is waited for.
        if (fd >= 0 && (flags & O_NONBLOCK) != 0) {
            const int status = ::fcntl(fd, F_GETFL);
            if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) < 0) {
                // close may change errno, and the caller needs the one from fcntl.
                const int saved = errno;
                ::close(fd);
                errno = saved;
                return -1;
            }
        }
        return fd;
    };
    ops.read = retrying_read;
    ops.write = ::write;
    // Not repeated on EINTR: Linux has already freed the descriptor by then, and its number may
    // belong to another file.
    ops.close = [](int fd) { return ::close(fd); };
    ops.stat = [](const std::string& path, struct stat& info) {
        return ::stat(path.c_str(), &info);
    };
    ops.fstat = [](int fd, struct stat& info) { return ::fstat(fd, &info); };
    // The effective ids, as the open that follows uses.
    ops.access = [](const std::string& path, int how) {
        return ::faccessat(AT_FDCWD, path.c_str(), how, AT_EACCESS);
    };
    ops.ftruncate = [](int fd, off_t length) {
        int result;
        do result = ::ftruncate(fd, length);
        while (result < 0 && errno == EINTR);
        return result;
    };
    ops.list_dir = list_directory;
    ops.current_dir = working_directory;
    ops.lstat = [](const std::string& path, struct stat& info) {
        return ::lstat(path.c_str(), &info);
    };
    ops.readlink = read_link;
    ops.realpath = [](const std::string& path, std::string& real) {
        char* resolved = ::realpath(path.c_str(), nullptr);
        if (resolved == nullptr) return -1;
        real = resolved;
        std::free(resolved);
        return 0;
    };
    ops.fchmod = [](int fd, mode_t mode) { return ::fchmod(fd, mode); };
    ops.fchown = [](int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); };
    ops.rename = [](const std::string& from, const std::string& to) {
        return ::rename(from.c_str(), to.c_str());
    };
    ops.rename2 = [](const std::string& from, const std::string& to, unsigned flags) {
        return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags);
    };
    ops.link_open = link_open_file;
    ops.link = [](const std::string& from, const std::string& to) {
        return ::link(from.c_str(), to.c_str());
    };
    ops.effective_user = [] { return ::geteuid(); };
    ops.unlink = [](const std::string& path) { return ::unlink(path.c_str()); };
    ops.load_library = [](const std::string& name) {
        return ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    };
    ops.library_problem = [] {
        // dlerror gives null when nothing has failed since it was last called, and a string cannot
        // be built from null.
        const char* words = ::dlerror();
        return std::string(words != nullptr ? words : "");
    };
    ops.find_symbol = [](void* library, const std::string& name) {
        return ::dlsym(library, name.c_str());
    };
    return ops;
}

} // namespace fanfoldr
