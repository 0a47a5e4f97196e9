/*
 * Sorts Windows error codes into the portable failures that files.cpp raises, or tests to decide
 * whether a failed open just means an absent name.
 */
#include "system/windows/error_table.hpp"

#include <winerror.h>

namespace fanfoldr {

failure failure_of_system_error(std::uint32_t code) noexcept {
    switch (code) {
    // A missing file and a missing directory stay distinct here, though is_absent in files.cpp
    // accepts both as no entry.
    case ERROR_FILE_NOT_FOUND:
        return failure::not_found;
    case ERROR_PATH_NOT_FOUND:
        return failure::path_not_found;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
        return failure::bad_name;
    // Also passed in by files.cpp itself when a file carries the read-only attribute, which
    // therefore reports access_denied, not read_only.
    case ERROR_ACCESS_DENIED:
    case ERROR_CANT_RESOLVE_FILENAME: // a loop of links, as ELOOP
        return failure::access_denied;
    case ERROR_WRITE_PROTECT:
        return failure::read_only;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return failure::busy;
    case ERROR_INVALID_DRIVE:
    // open_file passes this code itself when an output name opens as a pipe.
    case ERROR_DEV_NOT_EXIST:
    case error_no_such_device:
    case ERROR_BAD_UNIT:
        return failure::no_device;
    case ERROR_NOT_READY:
        return failure::not_ready;
    case ERROR_UNRECOGNIZED_MEDIA:
        return failure::media;
    case ERROR_WRITE_FAULT:
        return failure::write_fault;
    case ERROR_OUT_OF_PAPER:
        return failure::out_of_paper;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return failure::no_space;
    case ERROR_TOO_MANY_OPEN_FILES:
        return failure::too_many_open;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return failure::no_memory;
    default:
        return failure::other;
    }
}

} // namespace fanfoldr
