#include "paper/output_file.hpp"

#include "system/linux/errno_map.hpp"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

namespace fanfoldr {

void open_output(output_file& out, const file_ops& files, const std::string& path) {
    out.files = &files;
    out.capacity = std::max<std::size_t>(files.output_buffer_size, 1);
    out.buffer = std::make_unique_for_overwrite<char[]>(out.capacity);
    out.used = 0;
    out.fd = files.open(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (out.fd < 0) raise_errno(io_step::create_output);
}

namespace {

// Writes everything or fails; a failed picture is closed at once and keeps what the system
// accepted, never the bytes that did not fit.
void write_all(output_file& out, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = out.files->write(out.fd, data, size);
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            const int saved = errno;
            out.files->close(out.fd);
            out.fd = -1;
            out.used = 0;
            errno = saved;
            raise_errno(io_step::write);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

} // namespace

void flush_output(output_file& out) {
    if (out.fd < 0 || out.used == 0) return;
    const std::size_t size = out.used;
    out.used = 0;
    write_all(out, out.buffer.get(), size);
}

void write_slow(output_file& out, std::string_view bytes) {
    flush_output(out);
    if (bytes.size() >= out.capacity) {
        write_all(out, bytes.data(), bytes.size());
        return;
    }
    std::copy(bytes.begin(), bytes.end(), out.buffer.get());
    out.used = bytes.size();
}

void close_output(output_file& out) {
    if (out.fd < 0) return;
    flush_output(out);
    const int fd = out.fd;
    out.fd = -1;
    if (out.files->close(fd) != 0) raise_errno(io_step::close);
}

void close_output_quietly(output_file& out) noexcept {
    if (out.fd < 0) return;
    try {
        flush_output(out);
    } catch (...) {
        // The first failure was reported already; this one has nowhere to go.
    }
    if (out.fd >= 0) out.files->close(out.fd);
    out.fd = -1;
}

} // namespace fanfoldr
