// The rows of the Linux errno table, each kept once: the code, the portable failure it becomes,
// and the run error that failure means at a step where the code arises. The table's own test
// reads the first half of each row, the step rules' test the second; whole runs meet the codes
// in the driver's fault tests.
#pragma once

#include "base/failure.hpp"
#include "base/run_error.hpp"

#include <cerrno>

namespace fanfoldr::testing {

// Ties an errno value to the failure it must become and to the run error expected for that failure
// at one step on one device. The failure follows from the code alone, but the run error also
// depends on the step, so a code may fill several rows. ENOSPC, for instance, is no_space in both
// of its rows, yet ends as too_many_files when creating and as disk_full when writing.
struct errno_row {
    // Printed when a row fails. Rows that share a code add the step to the name, so that the
    // message tells them apart.
    const char* name;
    // EAGAIN and EWOULDBLOCK are the same number on Linux, so their rows must name the same
    // failure.
    int code;
    // Must agree in all rows of one code, since failure_of_errno sees nothing but the code: the
    // three ENOENT rows all say not_found.
    failure what;
    // Decides between run errors for one failure: not_found is file_not_found at open_source but
    // path_not_found at create_output and probe.
    io_step step;
    // Every row here says disk, so the table sets no expectation for other devices.
    device_kind device;
    // The number the run error carries. Different failures may share one: no_space and too_large
    // both end as disk_full when writing.
    int run_error;
};

// The values are given by position, so their order must follow the fields of errno_row. The errno
// test loops over the whole array, so a new row is checked without a count to update. The last
// row, code 0, pins down that a failure reported without an errno still becomes other, and a
// device error when writing, rather than passing for success.
inline constexpr errno_row errno_rows[] = {
    {"ENOENT_OpeningTheSource", ENOENT, failure::not_found, io_step::open_source, device_kind::disk,
     err::file_not_found},
    {"ENOENT_CreatingAPicture", ENOENT, failure::not_found, io_step::create_output,
     device_kind::disk, err::path_not_found},
    {"ENOENT_Probing", ENOENT, failure::not_found, io_step::probe, device_kind::disk,
     err::path_not_found},
    {"ENOTDIR", ENOTDIR, failure::path_not_found, io_step::probe, device_kind::disk,
     err::path_not_found},
    {"ENAMETOOLONG", ENAMETOOLONG, failure::bad_name, io_step::open_source, device_kind::disk,
     err::bad_file_name},
    {"EACCES", EACCES, failure::access_denied, io_step::create_output, device_kind::disk,
     err::path_file_access_error},
    {"EPERM", EPERM, failure::access_denied, io_step::create_output, device_kind::disk,
     err::path_file_access_error},
    {"EISDIR", EISDIR, failure::access_denied, io_step::create_output, device_kind::disk,
     err::path_file_access_error},
    {"ELOOP", ELOOP, failure::access_denied, io_step::open_source, device_kind::disk,
     err::path_file_access_error},
    {"EROFS", EROFS, failure::read_only, io_step::create_output, device_kind::disk,
     err::permission_denied},
    {"ETXTBSY", ETXTBSY, failure::busy, io_step::create_output, device_kind::disk,
     err::permission_denied},
    {"EAGAIN", EAGAIN, failure::busy, io_step::read, device_kind::disk, err::permission_denied},
    {"EWOULDBLOCK", EWOULDBLOCK, failure::busy, io_step::write, device_kind::disk,
     err::permission_denied},
    {"ENOSPC_Creating", ENOSPC, failure::no_space, io_step::create_output, device_kind::disk,
     err::too_many_files},
    {"ENOSPC_Writing", ENOSPC, failure::no_space, io_step::write, device_kind::disk,
     err::disk_full},
    {"EDQUOT_Writing", EDQUOT, failure::no_space, io_step::write, device_kind::disk,
     err::disk_full},
    {"EFBIG_Writing", EFBIG, failure::too_large, io_step::write, device_kind::disk, err::disk_full},
    {"EFBIG_Creating", EFBIG, failure::too_large, io_step::create_output, device_kind::disk,
     err::disk_full},
    {"EMFILE_Creating", EMFILE, failure::too_many_open, io_step::create_output, device_kind::disk,
     err::too_many_files},
    {"EMFILE_Probing", EMFILE, failure::too_many_open, io_step::probe, device_kind::disk,
     err::too_many_files},
    {"ENFILE_OpeningTheSource", ENFILE, failure::too_many_open, io_step::open_source,
     device_kind::disk, err::file_not_found},
    {"ENOMEM", ENOMEM, failure::no_memory, io_step::read, device_kind::disk, err::out_of_memory},
    {"ENXIO", ENXIO, failure::no_device, io_step::open_source, device_kind::disk,
     err::device_unavailable},
    {"ENODEV", ENODEV, failure::no_device, io_step::create_output, device_kind::disk,
     err::device_unavailable},
    {"EIO", EIO, failure::other, io_step::read, device_kind::disk, err::device_io_error},
    {"EOVERFLOW", EOVERFLOW, failure::other, io_step::open_source, device_kind::disk,
     err::device_io_error},
    {"EIO_Closing", EIO, failure::other, io_step::close, device_kind::disk, err::device_io_error},
    {"EPERM_OpeningTheSource", EPERM, failure::access_denied, io_step::open_source,
     device_kind::disk, err::path_file_access_error},
    {"ELOOP_Probing", ELOOP, failure::access_denied, io_step::probe, device_kind::disk,
     err::path_file_access_error},
    {"EDQUOT_Creating", EDQUOT, failure::no_space, io_step::create_output, device_kind::disk,
     err::too_many_files},
    {"ENFILE_Creating", ENFILE, failure::too_many_open, io_step::create_output, device_kind::disk,
     err::too_many_files},
    {"EMFILE_OpeningTheSource", EMFILE, failure::too_many_open, io_step::open_source,
     device_kind::disk, err::file_not_found},
    {"NoErrorAtAll", 0, failure::other, io_step::write, device_kind::disk, err::device_io_error},
};

} // namespace fanfoldr::testing
