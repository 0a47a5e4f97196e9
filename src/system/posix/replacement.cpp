#include "system/posix/replacement.hpp"

#include "system/posix/fatal_signals.hpp"

#include "system/posix/errno_map.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace fanfoldr {

namespace {

// The temporaries not yet renamed or removed, where a signal handler can reach them. A run
// holds two at a time.
std::array<std::atomic<char*>, 4> temporaries{};
static_assert(std::atomic<char*>::is_always_lock_free);

// On the way out of a fatal signal: async-signal-safe.
void remove_temporaries() noexcept {
    for (std::atomic<char*>& slot : temporaries)
        if (char* path = slot.load()) ::unlink(path);
}

// A slot is filled before its file exists and emptied after it has gone or taken its new name.
void hold_slot(const std::string& path) {
    for (std::atomic<char*>& slot : temporaries) {
        if (slot.load() != nullptr) continue;
        char* copy = ::strdup(path.c_str());
        if (copy == nullptr) {
            errno = ENOMEM;
            raise_errno(io_step::create_output);
        }
        slot.store(copy);
        return;
    }
    errno = EMFILE;
    raise_errno(io_step::create_output);
}

void release_slot(const std::string& path) {
    for (std::atomic<char*>& slot : temporaries) {
        char* held = slot.load();
        if (held == nullptr || path != held) continue;
        slot.store(nullptr);
        std::free(held);
        return;
    }
}

std::string directory_of(const std::string& path) {
    const std::size_t end = path.find_last_of('/');
    if (end == std::string::npos) return ".";
    return end == 0 ? std::string("/") : path.substr(0, end);
}

std::string join(const std::string& directory, const std::string& name) {
    return directory.back() == '/' ? directory + name : directory + "/" + name;
}

// The same name in its directory's one absolute spelling, so that two names of one file that
// does not exist yet compare equal. A directory that cannot be found keeps its spelling.
std::string in_real_directory(const system_calls& sys, const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string real;
    if (sys.realpath(directory_of(path), real) != 0) return path;
    return join(real, name);
}

std::string resolve_links(const system_calls& sys, const std::string& start) {
    std::string path = start;
    // As many links as the system itself follows in one name.
    for (int step = 0; step < 40; ++step) {
        struct stat info {};
        if (sys.lstat(path, info) != 0) {
            if (errno == ENOENT) return in_real_directory(sys, path);
            raise_errno(io_step::create_output);
        }
        if (!S_ISLNK(info.st_mode)) return in_real_directory(sys, path);
        std::string target;
        if (sys.readlink(path, target) != 0) raise_errno(io_step::create_output);
        path = target.starts_with('/') ? target : join(directory_of(path), target);
    }
    errno = ELOOP;
    raise_errno(io_step::create_output);
}

// A name no file has yet: the process number and a count, mixed with the clock so that a
// name left by another process is unlikely to come up again.
std::string unique_name(const std::string& directory, unsigned attempt) {
    static unsigned count = 0;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const auto mix = static_cast<unsigned long>(now.tv_nsec) ^ (attempt * 2654435761u);
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".fanfoldr-%ld-%u-%lx", static_cast<long>(::getpid()),
                  count++, mix & 0xFFFFFFu);
    return join(directory, suffix);
}

temp_file create_temp(const system_calls& sys, const std::string& beside) {
    on_fatal_signal_do(remove_temporaries);
    struct stat old {};
    const bool replacing = sys.stat(beside, old) == 0;
    const std::string directory = directory_of(beside);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string name = unique_name(directory, attempt);
        // Held before the file exists, so no moment leaves it out of the handler's reach.
        hold_slot(name);
        const int fd = sys.open(name, O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0) {
            const int error = errno;
            release_slot(name);
            if (error == EEXIST) continue;
            errno = error;
            raise_errno(io_step::create_output);
        }
        // The permissions a new file gets: 0666 less the umask.
        const mode_t mode = replacing ? old.st_mode & 07777 : 0666 & ~sys.umask();
        if (sys.fchmod(fd, mode) != 0) {
            const int error = errno;
            sys.close(fd);
            sys.unlink(name);
            release_slot(name);
            errno = error;
            raise_errno(io_step::create_output);
        }
        return {name, fd};
    }
    errno = EEXIST;
    raise_errno(io_step::create_output);
}

} // namespace

void add_replacement_calls(file_system& files, const std::shared_ptr<const system_calls>& sys) {
    files.resolve_links = [sys](const std::string& path) { return resolve_links(*sys, path); };
    files.create_temp = [sys](const std::string& beside) { return create_temp(*sys, beside); };
    files.rename = [sys](const std::string& from, const std::string& to) {
        if (sys->rename(from, to) != 0) raise_errno(io_step::create_output);
        release_slot(from);
    };
    files.remove_temp = [sys](const std::string& path) {
        sys->unlink(path);
        release_slot(path);
    };
    files.standard_input = [] { return file_handle{STDIN_FILENO}; };
    files.standard_output = [] { return file_handle{STDOUT_FILENO}; };
}

} // namespace fanfoldr
