#include "failures/step_rules.hpp"

#include "base/run_error.hpp"

namespace fanfoldr {

int run_error_of(failure what, io_step step, device_kind device) noexcept {
    switch (what) {
    case failure::not_found:
        // Only the source is opened without creating it: there the file itself is gone;
        // anywhere else it is a part of the path.
        return step == io_step::open_source ? err::file_not_found : err::path_not_found;
    case failure::path_not_found:
        return err::path_not_found;
    case failure::bad_name:
        return err::bad_file_name;
    case failure::access_denied:
        return err::path_file_access_error;
    case failure::read_only:
    case failure::busy:
        return err::permission_denied;
    case failure::no_space:
        // A full directory or disk when a picture is made is a file too many.
        return step == io_step::create_output ? err::too_many_files : err::disk_full;
    case failure::too_large:
        return err::disk_full;
    case failure::too_many_open:
        return step == io_step::open_source ? err::file_not_found : err::too_many_files;
    case failure::no_memory:
        return err::out_of_memory;
    case failure::no_device:
        return err::device_unavailable;
    case failure::not_ready:
        return device == device_kind::disk ? err::disk_not_ready : err::device_timeout;
    case failure::media:
        return err::disk_media_error;
    case failure::write_fault:
        return err::device_fault;
    case failure::out_of_paper:
        return err::out_of_paper;
    case failure::other:
        break;
    }
    return err::device_io_error;
}

void raise_failure(failure what, io_step step, device_kind device, call_site where) {
    throw run_error(run_error_of(what, step, device), where);
}

} // namespace fanfoldr
