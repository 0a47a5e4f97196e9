#include "system/posix/replacement.hpp"

#include "system/posix/errno_map.hpp"
#include "system/posix/fatal_signals.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <new>
#include <optional>
#include <string>

namespace fanfoldr {

namespace {

// The temporaries not yet renamed or removed, and the old pictures kept until all of a file's
// pictures are in place, where a signal handler can reach them. Each slot also says where a kept
// old picture goes back to when a fatal signal ends the run before every picture of its file is
// in place, so that the file's pictures are all old again: its slot's name is exchanged with the
// picture's (the new picture then removed), or renamed over it. A new picture where there was
// none (its slot the temporary's name it had, or the picture's own when it was linked in from
// its open file) leaves again. A file drawn a page an image holds two for each page, so the
// slots come in blocks, made as they are needed and never freed, which the handler walks without
// taking memory.
enum class way { renamed, exchanged, fresh };
struct slot {
    std::atomic<char*> path{nullptr};
    std::atomic<char*> to{nullptr};
    std::atomic<way> how{way::renamed};
    // A new picture whose name exists only once its link is made: the file that name must hold
    // to be removed (0 for any).
    std::atomic<std::uint64_t> volume{0};
    std::atomic<std::uint64_t> index{0};
};
static_assert(std::atomic<char*>::is_always_lock_free);
static_assert(std::atomic<way>::is_always_lock_free);
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
constexpr std::size_t block_slots = 64;
struct slot_block {
    std::array<slot, block_slots> slots{};
    std::atomic<slot_block*> next{nullptr};
};
slot_block first_block;

// Whether a new picture's name holds the file its slot says (any, where it says none).
bool holds_new_picture(const slot& held, const char* to) noexcept {
    const std::uint64_t index = held.index.load();
    if (index == 0) return true;
    struct stat now {};
    return ::lstat(to, &now) == 0 && static_cast<std::uint64_t>(now.st_dev) == held.volume.load() &&
           static_cast<std::uint64_t>(now.st_ino) == index;
}

// On the way out of a fatal signal: async-signal-safe.
void remove_temporaries() noexcept {
    for (slot_block* block = &first_block; block != nullptr; block = block->next.load()) {
        for (std::size_t i = 0; i < block_slots; ++i) {
            slot& held = block->slots[i];
            char* path = held.path.load();
            if (path == nullptr) continue;
            if (char* to = held.to.load()) {
                const way how = held.how.load();
                if (how == way::fresh) {
                    if (holds_new_picture(held, to)) ::unlink(to);
                } else if (how == way::renamed) {
                    ::rename(path, to);
                } else if (::renameat2(AT_FDCWD, path, AT_FDCWD, to, RENAME_EXCHANGE) == 0) {
                    ::unlink(path);
                }
                continue;
            }
            ::unlink(path);
        }
    }
}

[[noreturn]] void raise_no_memory() {
    errno = ENOMEM;
    raise_errno(io_step::create_output);
}

// A slot of no name, which the handler passes by; null without the memory for another block.
slot* free_slot() noexcept {
    for (slot_block* block = &first_block;; block = block->next.load()) {
        for (std::size_t i = 0; i < block_slots; ++i)
            if (block->slots[i].path.load() == nullptr) return &block->slots[i];
        if (block->next.load() != nullptr) continue;
        auto* more = new (std::nothrow) slot_block;
        if (more == nullptr) return nullptr;
        block->next.store(more);
        return &more->slots[0];
    }
}

// A slot is filled before its file exists and emptied after it has gone or taken its new name.
void hold_slot(const std::string& path) {
    char* copy = ::strdup(path.c_str());
    slot* held = copy != nullptr ? free_slot() : nullptr;
    if (held == nullptr) {
        std::free(copy);
        raise_no_memory();
    }
    held->path.store(copy);
}

slot* slot_of(const std::string& path) {
    for (slot_block* block = &first_block; block != nullptr; block = block->next.load())
        for (std::size_t i = 0; i < block_slots; ++i)
            if (const char* name = block->slots[i].path.load(); name != nullptr && path == name)
                return &block->slots[i];
    return nullptr;
}

void forget_way_back(slot* held) {
    if (held == nullptr) return;
    char* to = held->to.exchange(nullptr);
    held->how.store(way::renamed);
    held->index.store(0);
    std::free(to);
}

// Whether any slot has its way back noted, so that a file whose pictures are in place has them
// forgotten once, not at each picture's removal.
bool ways_back_noted = false;

// Marks the old picture kept at `kept` as one to put back at `to`; without the memory for it,
// a signal removes it as it does a temporary.

void set_way_back(const std::string& kept, const std::string& to, way how) noexcept {
    slot* held = slot_of(kept);
    if (held == nullptr) return;
    ways_back_noted = true;
    held->how.store(how);
    held->to.store(::strdup(to.c_str()));
}

void release_slot(const std::string& path) {
    slot* held = slot_of(path);
    if (held == nullptr) return;
    forget_way_back(held);
    std::free(held->path.exchange(nullptr));
}

// A new picture about to take its name from its open file, where nothing has that name: its
// slot is whole (the way back, then the file it is to hold) before its name is set, and loses
// its name first when the link fails, so that a signal at any moment meets either no slot or
// one that removes the name only while it holds the new picture.
void hold_fresh_slot(const std::string& to, const file_identity& made) {
    char* name = ::strdup(to.c_str());
    char* way_back = ::strdup(to.c_str());
    slot* held = name != nullptr && way_back != nullptr ? free_slot() : nullptr;
    if (held == nullptr) {
        std::free(name);
        std::free(way_back);
        raise_no_memory();
    }
    held->volume.store(made.volume);
    held->index.store(made.index);
    held->how.store(way::fresh);
    held->to.store(way_back);
    held->path.store(name);
    ways_back_noted = true;
}

void release_fresh_slot(const std::string& to) {
    slot* held = slot_of(to);
    if (held == nullptr) return;
    char* name = held->path.exchange(nullptr);
    forget_way_back(held);
    std::free(name);
}

// The fatal signals held off while a picture changes places and its way back is noted, so that
// the handler never finds one without the other.
class fatal_signals_held {
  public:
    fatal_signals_held() {
        sigset_t held;
        sigemptyset(&held);
        for (const int number : fatal_signals()) sigaddset(&held, number);
        ::pthread_sigmask(SIG_BLOCK, &held, &before_);
    }
    ~fatal_signals_held() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    fatal_signals_held(const fatal_signals_held&) = delete;
    fatal_signals_held& operator=(const fatal_signals_held&) = delete;

  private:
    sigset_t before_{};
};

std::string directory_of(const std::string& path) {
    const std::size_t end = path.find_last_of('/');
    if (end == std::string::npos) return ".";
    return end == 0 ? std::string("/") : path.substr(0, end);
}

std::string join(const std::string& directory, const std::string& name) {
    return directory.back() == '/' ? directory + name : directory + "/" + name;
}

// The same name in its directory's one absolute spelling, so that two names of one file that
// does not exist yet compare equal. A directory that cannot be found keeps its spelling, and so
// does a name in the working directory itself: the shortest way to it, which never leads
// elsewhere, as the program never leaves that directory.
std::string in_real_directory(const system_calls& sys, const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return path;
    const std::string name = path.substr(slash + 1);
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

file_identity identity_of(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

[[noreturn]] void raise_error(int error) {
    errno = error;
    raise_errno(io_step::create_output);
}

// Whether the name holds the file the program made: nobody has put another file, or a link,
// in its place.
bool holds(const system_calls& sys, const std::string& path, const file_identity& made) {
    struct stat now {};
    return sys.lstat(path, now) == 0 && S_ISREG(now.st_mode) && identity_of(now) == made;
}

// A replaced picture keeps the old one's permissions, and its owner and group where the
// process may give them (root), as an edit in place would.
void keep_rights(const system_calls& sys, int fd, const struct stat& old) {
    // The owner first: a change of owner clears the set-user bits that the mode then sets.
    if (sys.fchown(fd, old.st_uid, old.st_gid) != 0 && errno != EPERM)
        raise_errno(io_step::create_output);
    if (sys.fchmod(fd, old.st_mode & 07777) != 0) raise_errno(io_step::create_output);
}

// A file of no name in the directory, where the file system has them; else no file.
int open_unnamed(const system_calls& sys, const std::string& directory, mode_t mode) {
    const int fd = sys.open(directory, O_TMPFILE | O_WRONLY, mode);
    if (fd >= 0) return fd;
    // A file system without them, or a kernel: the named fallback says what else is wrong.
    return -1;
}

// A name of its own for a file, held for the signal handler from before it exists.
std::string link_under_unique_name(const std::string& directory,
                                   const std::function<int(const std::string&)>& make) {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        std::string name = unique_name(directory, attempt);
        hold_slot(name);
        if (make(name) == 0) return name;
        const int error = errno;
        release_slot(name);
        if (error != EEXIST) raise_error(error);
    }
    raise_error(EEXIST);
}

// The old picture's rights, when there is one at `beside`; else those of the file's creation
// stay.
void take_old_rights(const system_calls& sys, int fd, const std::string& beside) {
    struct stat old {};
    if (sys.stat(beside, old) == 0) keep_rights(sys, fd, old);
}

// An unnamed file takes the old picture's rights only when it is given a name (name_temp): a
// file of no name cannot be opened by anyone, and a new picture, which takes a name only where
// there was none, keeps those of its creation: the rights to read and write among `like`, less
// the creation mask (or as the directory's default rights have it).
temp_file create_temp(const system_calls& sys, const std::string& beside, std::uint32_t like) {
    on_fatal_signal_do(remove_temporaries);
    const std::string directory = directory_of(beside);
    temp_file temp;
    temp.beside = beside;
    const auto mode = static_cast<mode_t>(like & 0666);
    int fd = open_unnamed(sys, directory, mode);
    struct stat old {};
    bool replacing = false;
    if (fd < 0) {
        // A named one is seen in the directory at once: it is made as private as can be when
        // it is to take the old picture's rights, which may be more private than the source's.
        replacing = sys.stat(beside, old) == 0;
        temp.path = link_under_unique_name(directory, [&](const std::string& name) {
            fd = sys.open(name, O_WRONLY | O_CREAT | O_EXCL, replacing ? 0600 : mode);
            return fd < 0 ? -1 : 0;
        });
    }
    temp.file = fd;
    try {
        if (replacing) keep_rights(sys, fd, old);
        struct stat made {};
        if (sys.fstat(fd, made) != 0) raise_errno(io_step::create_output);
        temp.identity = identity_of(made);
    } catch (...) {
        sys.close(fd);
        if (!temp.path.empty()) {
            sys.unlink(temp.path);
            release_slot(temp.path);
        }
        throw;
    }
    return temp;
}

void name_temp(const system_calls& sys, temp_file& temp) {
    if (!temp.path.empty()) return;
    take_old_rights(sys, static_cast<int>(temp.file), temp.beside);
    temp.path = link_under_unique_name(directory_of(temp.beside), [&](const std::string& name) {
        return sys.link_open(static_cast<int>(temp.file), name);
    });
}

// A file system that has no exchange of names, or no rename flags at all.
bool no_rename_flags(int error) {
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

std::string place(const system_calls& sys, const temp_file& temp, const std::string& to) {
    if (temp.path.empty()) {
        // Still open and of no name, where there was no old picture: it takes the name from its
        // open file, which only a name that nothing has can take. Whatever has come to the name
        // since the pictures were judged is not replaced.
        hold_fresh_slot(to, temp.identity);
        if (sys.link_open(static_cast<int>(temp.file), to) != 0) {
            const int error = errno;
            release_fresh_slot(to);
            raise_error(error == EEXIST ? EACCES : error);
        }
        return {};
    }
    if (!holds(sys, temp.path, temp.identity)) raise_error(EACCES);
    // The old picture and the new one change names in one step: the old is kept under the
    // temporary's name until every picture of the file is in place.
    std::optional<fatal_signals_held> held(std::in_place);
    if (sys.rename2(temp.path, to, RENAME_EXCHANGE) == 0) {
        if (holds(sys, to, temp.identity) && temp.replaces &&
            holds(sys, temp.path, *temp.replaces)) {
            set_way_back(temp.path, to, way::exchanged);
            return temp.path;
        }
        // Another file took the temporary's name between the look and the exchange, or the
        // picture's name holds what the run did not judge (a file, a link, a directory or a
        // pipe that came to it meanwhile): both go back.
        sys.rename2(temp.path, to, RENAME_EXCHANGE);
        raise_error(EACCES);
    }
    held.reset();
    int error = errno;
    if (error == ENOENT) {
        // No old picture: the new one takes the name only while nothing else has.
        const fatal_signals_held renaming;
        if (sys.rename2(temp.path, to, RENAME_NOREPLACE) == 0) {
            set_way_back(temp.path, to, way::fresh);
            return {};
        }
        error = errno;
    }
    if (!no_rename_flags(error)) raise_error(error);
    // Without the flags: the old picture keeps a second name, when it can have one, and the
    // new one is renamed over it.
    std::string kept;
    struct stat old {};
    const bool had_none = sys.lstat(to, old) != 0 && errno == ENOENT;
    if (!had_none && (!S_ISREG(old.st_mode) || identity_of(old) != temp.replaces))
        raise_error(EACCES);
    if (!had_none) {
        try {
            kept = link_under_unique_name(
                directory_of(to), [&](const std::string& name) { return sys.link(to, name); });
        } catch (const run_error&) {
            kept.clear(); // a file system without links: no way back for this picture
        }
    }
    const fatal_signals_held renaming;
    if (sys.rename(temp.path, to) != 0) {
        error = errno;
        if (!kept.empty()) {
            sys.unlink(kept);
            release_slot(kept);
        }
        raise_error(error);
    }
    if (had_none) {
        set_way_back(temp.path, to, way::fresh);
        return kept;
    }
    release_slot(temp.path);
    if (!kept.empty()) set_way_back(kept, to, way::renamed);
    return kept;
}

void put_back(const system_calls& sys, const temp_file& temp, const std::string& kept,
              const std::string& to) noexcept {
    const fatal_signals_held putting_back;
    forget_way_back(slot_of(kept));
    if (kept.empty()) {
        if (holds(sys, to, temp.identity)) sys.unlink(to);
        // A picture linked in from its open file held its slot under the name it took.
        release_slot(temp.path.empty() ? to : temp.path);
        return;
    }
    // Exchanged back, the new picture is the temporary again, which is removed with the rest.
    if (kept == temp.path) {
        sys.rename2(kept, to, RENAME_EXCHANGE);
        return;
    }
    if (sys.rename(kept, to) == 0) release_slot(kept);
}

// What the rename of a new picture over the old one would meet, seen before anything is
// written.
void check_replaceable(const system_calls& sys, const std::string& path, io_step step) {
    struct stat info {};
    if (sys.stat(path, info) != 0) {
        if (errno == ENOENT) return;
        raise_errno(step);
    }
    if (!S_ISREG(info.st_mode)) return;
    // No write permission for anyone: read-only for root too.
    if ((info.st_mode & 0222) == 0) {
        errno = EACCES;
        raise_errno(step);
    }
    if (sys.access(path, W_OK) != 0 && errno != ENOENT) raise_errno(step);
    // In a sticky directory only the file's owner, the directory's owner or root may rename
    // over it.
    struct stat directory {};
    if (sys.stat(directory_of(path), directory) != 0 || (directory.st_mode & S_ISVTX) == 0) return;
    const uid_t user = sys.effective_user();
    if (user != 0 && user != info.st_uid && user != directory.st_uid) {
        errno = EPERM;
        raise_errno(step);
    }
}

} // namespace

void add_replacement_calls(file_system& files, const std::shared_ptr<const system_calls>& sys) {
    files.resolve_links = [sys](const std::string& path) { return resolve_links(*sys, path); };
    files.check_replaceable = [sys](const std::string& path, io_step step) {
        check_replaceable(*sys, path, step);
    };
    files.create_temp = [sys](const std::string& beside, std::uint32_t like) {
        return create_temp(*sys, beside, like);
    };
    files.name_temp = [sys](temp_file& temp) { name_temp(*sys, temp); };
    files.place = [sys](const temp_file& temp, const std::string& to) {
        return place(*sys, temp, to);
    };
    files.put_back = [sys](const temp_file& temp, const std::string& kept, const std::string& to) {
        put_back(*sys, temp, kept, to);
    };
    files.remove_temp = [sys](const std::string& path) {
        // A kept old picture is removed only once its file's pictures are all in place: from
        // the first on, none goes back, and a new one's slot is free again.
        if (ways_back_noted) {
            const fatal_signals_held removing;
            for (slot_block* block = &first_block; block != nullptr; block = block->next.load()) {
                for (std::size_t i = 0; i < block_slots; ++i) {
                    slot& held = block->slots[i];
                    if (held.how.load() == way::fresh && held.to.load() != nullptr) {
                        forget_way_back(&held);
                        std::free(held.path.exchange(nullptr));
                    }
                    forget_way_back(&held);
                }
            }
            ways_back_noted = false;
        }
        if (path.empty()) return;
        sys->unlink(path);
        release_slot(path);
    };
    files.standard_input = [] { return file_handle{STDIN_FILENO}; };
    files.standard_output = [] { return file_handle{STDOUT_FILENO}; };
}

} // namespace fanfoldr
