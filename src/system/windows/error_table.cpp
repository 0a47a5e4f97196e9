#include "system/windows/error_table.hpp"

#include "base/run_error.hpp"

#include <winerror.h>

namespace fanfoldr {

int run_error_for_system_error(std::uint32_t code, io_step step, device_kind device) noexcept {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
        // Only the source is opened without creating it; elsewhere a part of the path is gone.
        return step == io_step::open_source ? err::file_not_found : err::path_not_found;
    case ERROR_PATH_NOT_FOUND:
        return err::path_not_found;
    case ERROR_ACCESS_DENIED:
    case ERROR_CANT_RESOLVE_FILENAME: // a loop of links, as ELOOP
        return err::path_file_access_error;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
        return err::permission_denied;
    case ERROR_INVALID_DRIVE:
    case ERROR_DEV_NOT_EXIST:
    case error_no_such_device:
    case ERROR_BAD_UNIT:
        return err::device_unavailable;
    case ERROR_NOT_READY:
        return device == device_kind::disk ? err::disk_not_ready : err::device_timeout;
    case ERROR_UNRECOGNIZED_MEDIA:
        return err::disk_media_error;
    case ERROR_WRITE_FAULT:
        return err::device_fault;
    case ERROR_OUT_OF_PAPER:
        return err::out_of_paper;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return step == io_step::create_output ? err::too_many_files : err::disk_full;
    case ERROR_TOO_MANY_OPEN_FILES:
        return step == io_step::open_source ? err::file_not_found : err::too_many_files;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return err::out_of_memory;
    default:
        return err::device_io_error;
    }
}

} // namespace fanfoldr
