// The one loop that hands bytes to a descriptor until all are taken.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>

namespace fanfoldr {

// Goes on after short writes and interrupted calls. False, with errno set, once the system
// takes nothing more; a write that takes nothing counts as a full disk. Safe in a signal
// handler when `write` is.
template <typename Write>
bool full_write(const Write& write, int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace fanfoldr
