// A small in-memory file system behind the file_ops seam, for tests of the paper run and the
// main flow. Directories are implied by the paths of their files.
#pragma once

#include "system/linux/file_ops.hpp"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace fanfoldr::testing {

struct memory_files {
    struct handle {
        std::string path;
        std::size_t position = 0;
        bool writable = false;
    };

    std::map<std::string, std::string> files; // path -> content
    std::map<int, handle> open_handles;
    std::string working_directory = "/work";
    int next_fd = 3;
    std::size_t read_chunk = 0; // when set, reads deliver at most this much

    file_ops ops() {
        file_ops o;
        o.open = [this](const std::string& path, int flags, mode_t) {
            auto it = files.find(path);
            if (it == files.end()) {
                if (!(flags & O_CREAT)) {
                    errno = ENOENT;
                    return -1;
                }
                it = files.emplace(path, std::string()).first;
            }
            if (flags & O_TRUNC) it->second.clear();
            open_handles[next_fd] = {path, 0, (flags & O_ACCMODE) != O_RDONLY};
            return next_fd++;
        };
        o.read = [this](int fd, void* buffer, std::size_t size) -> ssize_t {
            auto& h = open_handles.at(fd);
            const std::string& content = files.at(h.path);
            std::size_t n = std::min(size, content.size() - h.position);
            if (read_chunk) n = std::min(n, read_chunk);
            std::memcpy(buffer, content.data() + h.position, n);
            h.position += n;
            return static_cast<ssize_t>(n);
        };
        o.write = [this](int fd, const void* buffer, std::size_t size) -> ssize_t {
            auto& h = open_handles.at(fd);
            files.at(h.path).append(static_cast<const char*>(buffer), size);
            return static_cast<ssize_t>(size);
        };
        o.close = [this](int fd) {
            if (open_handles.erase(fd) == 0) {
                errno = EBADF;
                return -1;
            }
            return 0;
        };
        o.stat = [this](const std::string& path, struct stat& info) {
            info = {};
            if (auto it = files.find(path); it != files.end()) {
                info.st_mode = S_IFREG | 0644;
                info.st_size = static_cast<off_t>(it->second.size());
                info.st_ino = static_cast<ino_t>(std::hash<std::string>{}(path));
                return 0;
            }
            for (const auto& [name, content] : files)
                if (name.size() > path.size() && name.compare(0, path.size(), path) == 0 &&
                    name[path.size()] == '/') {
                    info.st_mode = S_IFDIR | 0755;
                    return 0;
                }
            errno = ENOENT;
            return -1;
        };
        o.fstat = [this, stat = o.stat](int fd, struct stat& info) {
            return stat(open_handles.at(fd).path, info);
        };
        o.list_dir = [this](const std::string& dir, std::vector<std::string>& names) {
            names.clear();
            const std::string prefix = dir == "/" ? "/" : dir + "/";
            for (const auto& [name, content] : files)
                if (name.compare(0, prefix.size(), prefix) == 0) {
                    std::string rest = name.substr(prefix.size());
                    rest = rest.substr(0, rest.find('/'));
                    if (names.empty() || names.back() != rest) names.push_back(rest);
                }
            return 0;
        };
        o.current_dir = [this] { return working_directory; };
        return o;
    }
};

} // namespace fanfoldr::testing
