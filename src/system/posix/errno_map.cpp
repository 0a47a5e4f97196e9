/*
 * Sorts errno values into the program's failures and throws them as run errors.
 */
#include "system/posix/errno_map.hpp"

#include "failures/step_rules.hpp"

#include <cerrno>

namespace fanfoldr {

failure failure_of_errno(int error_number) noexcept {
    switch (error_number) {
    case ENOENT:
        return failure::not_found;
    case ENOTDIR:
        return failure::path_not_found;
    case ENAMETOOLONG:
        return failure::bad_name;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ELOOP:
        return failure::access_denied;
    case EROFS:
        return failure::read_only;
    case ETXTBSY:
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    // Where both names share one value, a second label for it would not compile.
    case EWOULDBLOCK:
#endif
        return failure::busy;
    case ENOSPC:
    case EDQUOT:
        return failure::no_space;
    case EFBIG:
        // The file size limit is a full disk for this program.
        return failure::too_large;
    case EMFILE:
    case ENFILE:
        return failure::too_many_open;
    case ENOMEM:
        return failure::no_memory;
    case ENXIO:
    case ENODEV:
        return failure::no_device;
    // EINTR, EBADF and EEXIST, for example, end up here.
    default:
        return failure::other;
    }
}

void raise_errno(io_step step, call_site where) {
    // Reads errno only now, so a caller that cleans up after the failed call must save errno and
    // put it back first. The device is reported as the disk whatever the step.
    raise_failure(failure_of_errno(errno), step, device_kind::disk, where);
}

} // namespace fanfoldr
