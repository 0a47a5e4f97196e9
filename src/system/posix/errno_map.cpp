#include "system/posix/errno_map.hpp"

#include "base/run_error.hpp"

#include <cerrno>

namespace fanfoldr {

int run_error_for_errno(int error_number, io_step step) noexcept {
    switch (error_number) {
    case ENOENT:
        // A source that vanished after the probe; elsewhere a directory part went missing.
        return step == io_step::open_source ? err::file_not_found : err::path_not_found;
    case ENOTDIR:
        return err::path_not_found;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ELOOP:
        return err::path_file_access_error;
    case EROFS:
    case ETXTBSY:
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
        return err::permission_denied;
    case ENOSPC:
    case EDQUOT:
        return step == io_step::create_output ? err::too_many_files : err::disk_full;
    case EFBIG:
        // The file size limit is a full disk for this program.
        return err::disk_full;
    case EMFILE:
    case ENFILE:
        return step == io_step::open_source ? err::file_not_found : err::too_many_files;
    case ENOMEM:
        return err::out_of_memory;
    case ENXIO:
    case ENODEV:
        return err::device_unavailable;
    default:
        return err::device_io_error;
    }
}

void raise_errno(io_step step, call_site where) {
    throw run_error(run_error_for_errno(errno, step), where);
}

} // namespace fanfoldr
