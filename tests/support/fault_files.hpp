// The real Linux system calls in a scratch directory, with a log of every call and the power to
// fail one of them with any errno. The program above them is the real one, errno table
// included, so a whole run can be watched and faulted in-process.
#pragma once

#include "support/scratch_dir.hpp"
#include "system/files.hpp"
#include "system/posix/files.hpp"
#include "system/posix/system_calls.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace fanfoldr::testing {

enum class op_kind {
    open,
    read,
    write,
    close,
    stat,
    fstat,
    list_dir,
    access,
    truncate,
    lstat,
    readlink,
    realpath,
    fchmod,
    rename,
    unlink,
    load_library,
    fchown,
    rename2,
    link,
};

struct op_record {
    op_kind kind;
    int fd = -1; // the descriptor worked on; for an open, the one it returned
    std::string path;
    int flags = 0;
    std::size_t size = 0; // bytes asked to read or write
    ssize_t result = 0;
    bool injected = false; // this operation was made to fail
};

// Which operation fails and how. An operation is picked by its 1-based number in the run, or
// by the first one a predicate accepts.
struct fault_plan {
    std::size_t op = 0;
    std::function<bool(const op_record&)> match;
    int error = EIO;
    // For a write: the picked call takes half its bytes, and the next write on that descriptor
    // fails, as a filling disk does.
    bool short_write = false;
    // Runs just before the picked operation instead of failing it.
    std::function<void()> before;
};

struct fault_files : testing::scratch_dir {
    system_calls real = linux_system_calls();
    fault_plan plan;
    std::vector<op_record> log;
    std::map<int, std::string> open_fds; // descriptors the program holds, with their paths
    std::size_t injected_at = 0;         // 1-based number of the failed operation, 0 if none
    int short_fd = -1;                   // the next write here fails
    bool fired = false;                  // the plan has picked its operation
    std::string failed_load;             // the words of the load the plan failed last
    // The working directory the program is told, and how a path it asks for maps onto the real
    // one; by default the scratch directory and the path itself.
    std::string working_directory = path.string();
    std::function<std::string(const std::string&)> real_path = [](const std::string& p) {
        return p;
    };

    fault_files() = default;
    ~fault_files() {
        for (const auto& [fd, name] : open_fds) ::close(fd);
    }
    fault_files(const fault_files&) = delete;
    fault_files& operator=(const fault_files&) = delete;

    // Fails the next call of a kind, even when the plan has picked one before.
    void fail_next(op_kind kind, int error) {
        plan = {};
        plan.match = [kind](const op_record& op) { return op.kind == kind; };
        plan.error = error;
        fired = false;
    }

    // Bytes the seam accepted on a path, over every descriptor it was opened with.
    std::size_t accepted(const std::string& name) const {
        const std::string wanted = (path / name).string();
        std::map<int, std::string> paths;
        std::size_t total = 0;
        for (const op_record& op : log) {
            if (op.kind == op_kind::open && op.result >= 0) paths[op.fd] = op.path;
            if (op.kind == op_kind::write && op.result > 0 && paths[op.fd] == wanted)
                total += static_cast<std::size_t>(op.result);
        }
        return total;
    }

    // The file system of the program over the watched calls.
    file_system seam() { return linux_file_system(calls()); }

    system_calls calls() {
        system_calls o;
        o.current_dir = [this] { return working_directory; };
        o.open = [this](const std::string& path, int flags, mode_t mode) {
            op_record op{op_kind::open, -1, path, flags};
            if (fails(op)) return -1;
            op.fd = real.open(real_path(path), flags, mode);
            if (op.fd >= 0) open_fds[op.fd] = path;
            return static_cast<int>(done(op, op.fd));
        };
        o.read = [this](int fd, void* buffer, std::size_t size) -> ssize_t {
            op_record op{op_kind::read, fd, path_of(fd), 0, size};
            if (fails(op)) return -1;
            return done(op, real.read(fd, buffer, size));
        };
        o.write = [this](int fd, const void* buffer, std::size_t size) -> ssize_t {
            op_record op{op_kind::write, fd, path_of(fd), 0, size};
            if (fd == short_fd) {
                short_fd = -1;
                return refuse(op, plan.error);
            }
            const bool picked = is_picked(op);
            if (picked && plan.short_write && size >= 2) {
                short_fd = fd;
                return done(op, real.write(fd, buffer, size / 2));
            }
            if (picked && !plan.before) return refuse(op, plan.error);
            if (picked) plan.before();
            return done(op, real.write(fd, buffer, size));
        };
        o.close = [this](int fd) {
            op_record op{op_kind::close, fd, path_of(fd)};
            // Linux releases the descriptor even when close reports an error.
            const bool picked = is_picked(op);
            if (picked && plan.before) plan.before();
            const int result = real.close(fd);
            open_fds.erase(fd);
            if (picked && !plan.before) return static_cast<int>(refuse(op, plan.error));
            return static_cast<int>(done(op, result));
        };
        o.stat = [this](const std::string& path, struct stat& info) {
            op_record op{op_kind::stat, -1, path};
            if (fails(op)) return -1;
            return static_cast<int>(done(op, real.stat(real_path(path), info)));
        };
        o.fstat = [this](int fd, struct stat& info) {
            op_record op{op_kind::fstat, fd, path_of(fd)};
            if (fails(op)) return -1;
            return static_cast<int>(done(op, real.fstat(fd, info)));
        };
        o.access = [this](const std::string& path, int how) {
            op_record op{op_kind::access, -1, path, how};
            if (fails(op)) return -1;
            return static_cast<int>(done(op, real.access(real_path(path), how)));
        };
        o.ftruncate = [this](int fd, off_t length) {
            op_record op{op_kind::truncate, fd, path_of(fd), 0, static_cast<std::size_t>(length)};
            if (fails(op)) return -1;
            return static_cast<int>(done(op, real.ftruncate(fd, length)));
        };
        o.list_dir = [this](const std::string& path, std::vector<std::string>& names) {
            op_record op{op_kind::list_dir, -1, path};
            if (fails(op)) return -1;
            return static_cast<int>(done(op, real.list_dir(real_path(path), names)));
        };
        o.lstat = [this](const std::string& path, struct stat& info) {
            op_record op{op_kind::lstat, -1, path};
            if (fails(op)) return -1;
            return static_cast<int>(done(op, real.lstat(real_path(path), info)));
        };
        o.readlink = [this](const std::string& path, std::string& target) {
            op_record op{op_kind::readlink, -1, path};
            if (fails(op)) return -1;
            return static_cast<int>(done(op, real.readlink(real_path(path), target)));
        };
        o.realpath = [this](const std::string& path, std::string& resolved) {
            op_record op{op_kind::realpath, -1, path};
            if (fails(op)) return -1;
            return static_cast<int>(done(op, real.realpath(real_path(path), resolved)));
        };
        o.fchmod = [this](int fd, mode_t mode) {
            op_record op{op_kind::fchmod, fd, path_of(fd), static_cast<int>(mode)};
            if (fails(op)) return -1;
            return static_cast<int>(done(op, real.fchmod(fd, mode)));
        };
        o.rename = [this](const std::string& from, const std::string& to) {
            op_record op{op_kind::rename, -1, to};
            if (fails(op)) return -1;
            return static_cast<int>(done(op, real.rename(real_path(from), real_path(to))));
        };
        o.unlink = [this](const std::string& path) {
            op_record op{op_kind::unlink, -1, path};
            if (fails(op)) return -1;
            return static_cast<int>(done(op, real.unlink(real_path(path))));
        };
        o.fchown = [this](int fd, uid_t owner, gid_t group) {
            op_record op{op_kind::fchown, fd, path_of(fd)};
            if (fails(op)) return -1;
            return static_cast<int>(done(op, real.fchown(fd, owner, group)));
        };
        o.rename2 = [this](const std::string& from, const std::string& to, unsigned flags) {
            op_record op{op_kind::rename2, -1, to, static_cast<int>(flags)};
            if (fails(op)) return -1;
            return static_cast<int>(done(op, real.rename2(real_path(from), real_path(to), flags)));
        };
        o.link_open = [this](int fd, const std::string& path) {
            op_record op{op_kind::link, fd, path};
            if (fails(op)) return -1;
            return static_cast<int>(done(op, real.link_open(fd, real_path(path))));
        };
        o.link = [this](const std::string& from, const std::string& to) {
            op_record op{op_kind::link, -1, to};
            if (fails(op)) return -1;
            return static_cast<int>(done(op, real.link(real_path(from), real_path(to))));
        };
        o.effective_user = real.effective_user;
        o.load_library = [this](const std::string& name) -> void* {
            op_record op{op_kind::load_library, -1, name};
            failed_load.clear();
            if (fails(op)) {
                failed_load = std::strerror(plan.error);
                return nullptr;
            }
            void* library = real.load_library(name);
            done(op, library ? 0 : -1);
            return library;
        };
        // A load failed by the plan has the words of its error.
        o.library_problem = [this] {
            return failed_load.empty() ? real.library_problem() : failed_load;
        };
        o.find_symbol = real.find_symbol;
        return o;
    }

  private:
    std::string path_of(int fd) const {
        const auto it = open_fds.find(fd);
        return it == open_fds.end() ? std::string() : it->second;
    }

    bool is_picked(const op_record& op) {
        if (fired) return false;
        fired = plan.op != 0 ? log.size() + 1 == plan.op : plan.match && plan.match(op);
        return fired;
    }

    // Fails the operation when it is the picked one, or runs the plan's hook before it.
    bool fails(op_record& op) {
        if (!is_picked(op)) return false;
        if (plan.before) {
            plan.before();
            return false;
        }
        refuse(op, plan.error);
        return true;
    }

    ssize_t refuse(op_record& op, int error) {
        op.injected = true;
        op.result = -1;
        log.push_back(op);
        injected_at = log.size();
        errno = error;
        return -1;
    }

    ssize_t done(op_record& op, ssize_t result) {
        const int saved = errno;
        op.result = result;
        log.push_back(op);
        errno = saved;
        return result;
    }
};

} // namespace fanfoldr::testing
