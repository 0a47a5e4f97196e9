// The seam between the program and the Linux file system. Every file operation of a run goes
// through one of these, so tests can watch, count or fail them; the real set passes straight
// through to the system calls. Each returns what the call returns and leaves errno set on -1.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace fanfoldr {

struct file_ops {
    std::function<int(const std::string& path, int flags, mode_t mode)> open;
    std::function<ssize_t(int fd, void* buffer, std::size_t size)> read;
    std::function<ssize_t(int fd, const void* buffer, std::size_t size)> write;
    std::function<int(int fd)> close;
    std::function<int(const std::string& path, struct stat& info)> stat;
    std::function<int(int fd, struct stat& info)> fstat;
    // The entry names of a directory, without "." and "..", in no particular order.
    std::function<int(const std::string& path, std::vector<std::string>& names)> list_dir;
    // The working directory as an absolute Linux path.
    std::function<std::string()> current_dir;
    // Size of each picture's output buffer; tests shrink it to meet failures mid-run.
    std::size_t output_buffer_size = 256 * 1024;
    // Size of each read call on the source.
    std::size_t input_buffer_size = 256 * 1024;
};

// The real Linux file system.
file_ops linux_file_ops();

} // namespace fanfoldr
