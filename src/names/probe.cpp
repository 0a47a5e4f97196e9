#include "names/probe.hpp"

#include "base/run_error.hpp"
#include "names/dos_names.hpp"
#include "system/linux/errno_map.hpp"

#include <fcntl.h>

#include <cerrno>

namespace fanfoldr {

namespace {

// Opening proves the file can be read; the length comes from the open file. Zero for a file that
// vanished on the way.
off_t regular_file_length(const file_ops& files, const std::string& path) {
    const int fd = files.open(path, O_RDONLY | O_NONBLOCK, 0);
    if (fd < 0) {
        if (errno == ENOENT) return 0;
        raise_errno(io_step::probe);
    }
    struct stat opened {};
    const bool measured = files.fstat(fd, opened) == 0;
    const int fstat_error = errno;
    const bool closed = files.close(fd) == 0;
    const int close_error = errno;
    if (!measured) raise_run_error(run_error_for_errno(fstat_error, io_step::probe));
    // Linux has closed the descriptor even when close was interrupted.
    if (!closed && close_error != EINTR)
        raise_run_error(run_error_for_errno(close_error, io_step::close));
    return S_ISREG(opened.st_mode) ? opened.st_size : 0;
}

} // namespace

bool source_exists(const file_ops& files, const std::string& source_name) {
    const resolved_name source = resolve_dos_name(files, source_name);
    if (!source.found) return false;
    struct stat info {};
    if (files.stat(source.path, info) != 0) {
        if (errno == ENOENT) return false;
        raise_errno(io_step::probe);
    }
    if (S_ISDIR(info.st_mode)) raise_run_error(err::path_file_access_error);
    // A FIFO, device or socket is never opened: that could block, or disturb whoever is on the
    // other end. It holds nothing to convert.
    if (!S_ISREG(info.st_mode)) return false;
    return regular_file_length(files, source.path) > 0;
}

} // namespace fanfoldr
