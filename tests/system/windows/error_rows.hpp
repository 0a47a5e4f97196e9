// The rows of the Windows system error table, each kept once: the code, the portable failure it
// becomes, and the run error that failure means at a step and on a device where the code
// arises. The table's own test reads the first half of each row under Wine, the step rules'
// test the second on Linux, so the codes are numbers here; the Windows test holds each against
// <winerror.h>.
#pragma once

#include "base/failure.hpp"
#include "base/run_error.hpp"

#include <cstdint>

namespace fanfoldr::testing {

// The codes of the rows, as <winerror.h> numbers them.
enum windows_code : std::uint32_t {
    // Even success has a row: a code of 0 must come back as failure::other, and so as
    // err::device_io_error, rather than as no failure.
    win_success = 0,
    // The step decides here: failure::not_found is err::file_not_found when the source is opened,
    // but err::path_not_found when a picture is created.
    win_file_not_found = 2,
    win_path_not_found = 3,
    // Creating output gives err::too_many_files, while opening the source with the same failure
    // gives err::file_not_found.
    win_too_many_open_files = 4,
    win_access_denied = 5,
    win_not_enough_memory = 8,
    win_outofmemory = 14,
    win_invalid_drive = 15,
    // Has a failure of its own, failure::read_only, yet ends in err::permission_denied like the
    // sharing and lock violations, which are failure::busy.
    win_write_protect = 19,
    win_bad_unit = 20,
    // Its two rows differ in both step and device: reading a disk gives err::disk_not_ready,
    // writing to another device gives err::device_timeout.
    win_not_ready = 21,
    win_crc = 23,
    win_out_of_paper = 28,
    win_write_fault = 29,
    win_gen_failure = 31,
    win_sharing_violation = 32,
    win_lock_violation = 33,
    win_handle_disk_full = 39,
    win_dev_not_exist = 55,
    // Shares failure::no_space with code 39. Writing or closing gives err::disk_full, but creating
    // the output gives err::too_many_files.
    win_disk_full = 112,
    win_invalid_name = 123,
    win_bad_pathname = 161,
    win_filename_exced_range = 206,
    // The Windows test compares this one with the constant error_no_such_device, not with an
    // ERROR_ macro as it does the others.
    win_no_such_device = 433,
    win_unrecognized_media = 1785,
    win_cant_resolve_filename = 1921,
};

// Rows are filled by position, so a field added or moved here must be matched in every row of the
// table.
struct windows_error_row {
    // Becomes the suffix of the GoogleTest case name, so it must be unique among the rows and hold
    // no spaces or punctuation.
    const char* name;
    windows_code code;
    // Expected from the code alone. The Windows test passes the failure it actually got, not this
    // one, on to run_error_of, so a wrong mapping can fail both checks of a row.
    failure what;
    io_step step;
    device_kind device;
    // The err number expected from the failure, step and device together; the code itself plays no
    // part in that second conversion.
    int run_error;
};

// A code is repeated where step or device changes the outcome, so it cannot serve as a key. A new
// row becomes a test case of the Windows suite by itself, through ValuesIn; a new code also needs
// its enumerator above and a static_assert in that test.
inline constexpr windows_error_row windows_error_rows[] = {
    {"FileNotFoundOpeningTheSource", win_file_not_found, failure::not_found, io_step::open_source,
     device_kind::disk, err::file_not_found},
    {"FileNotFoundCreatingAPicture", win_file_not_found, failure::not_found, io_step::create_output,
     device_kind::disk, err::path_not_found},
    {"PathNotFound", win_path_not_found, failure::path_not_found, io_step::probe, device_kind::disk,
     err::path_not_found},
    {"InvalidName", win_invalid_name, failure::bad_name, io_step::create_output, device_kind::disk,
     err::bad_file_name},
    {"BadPathname", win_bad_pathname, failure::bad_name, io_step::open_source, device_kind::disk,
     err::bad_file_name},
    {"FilenameExceedsTheRange", win_filename_exced_range, failure::bad_name, io_step::create_output,
     device_kind::disk, err::bad_file_name},
    {"AccessDenied", win_access_denied, failure::access_denied, io_step::create_output,
     device_kind::disk, err::path_file_access_error},
    {"LinkLoop", win_cant_resolve_filename, failure::access_denied, io_step::open_source,
     device_kind::disk, err::path_file_access_error},
    {"SharingViolation", win_sharing_violation, failure::busy, io_step::open_source,
     device_kind::disk, err::permission_denied},
    {"LockViolation", win_lock_violation, failure::busy, io_step::read, device_kind::disk,
     err::permission_denied},
    {"WriteProtect", win_write_protect, failure::read_only, io_step::write, device_kind::disk,
     err::permission_denied},
    {"InvalidDrive", win_invalid_drive, failure::no_device, io_step::probe, device_kind::disk,
     err::device_unavailable},
    {"DeviceDoesNotExist", win_dev_not_exist, failure::no_device, io_step::open_source,
     device_kind::other, err::device_unavailable},
    {"NoSuchDevice", win_no_such_device, failure::no_device, io_step::create_output,
     device_kind::other, err::device_unavailable},
    {"BadUnit", win_bad_unit, failure::no_device, io_step::read, device_kind::disk,
     err::device_unavailable},
    {"DiskNotReady", win_not_ready, failure::not_ready, io_step::read, device_kind::disk,
     err::disk_not_ready},
    {"OtherDeviceNotReady", win_not_ready, failure::not_ready, io_step::write, device_kind::other,
     err::device_timeout},
    {"UnrecognisedMedia", win_unrecognized_media, failure::media, io_step::read, device_kind::disk,
     err::disk_media_error},
    {"WriteFault", win_write_fault, failure::write_fault, io_step::write, device_kind::other,
     err::device_fault},
    {"OutOfPaper", win_out_of_paper, failure::out_of_paper, io_step::write, device_kind::other,
     err::out_of_paper},
    {"DiskFullWriting", win_disk_full, failure::no_space, io_step::write, device_kind::disk,
     err::disk_full},
    {"DiskFullClosing", win_disk_full, failure::no_space, io_step::close, device_kind::disk,
     err::disk_full},
    {"DiskFullCreating", win_disk_full, failure::no_space, io_step::create_output,
     device_kind::disk, err::too_many_files},
    {"HandleDiskFullWriting", win_handle_disk_full, failure::no_space, io_step::write,
     device_kind::disk, err::disk_full},
    {"HandleDiskFullCreating", win_handle_disk_full, failure::no_space, io_step::create_output,
     device_kind::disk, err::too_many_files},
    {"TooManyOpenFilesCreating", win_too_many_open_files, failure::too_many_open,
     io_step::create_output, device_kind::disk, err::too_many_files},
    {"TooManyOpenFilesOpeningTheSource", win_too_many_open_files, failure::too_many_open,
     io_step::open_source, device_kind::disk, err::file_not_found},
    {"NotEnoughMemory", win_not_enough_memory, failure::no_memory, io_step::create_output,
     device_kind::disk, err::out_of_memory},
    {"OutOfMemory", win_outofmemory, failure::no_memory, io_step::read, device_kind::disk,
     err::out_of_memory},
    {"Crc", win_crc, failure::other, io_step::read, device_kind::disk, err::device_io_error},
    {"GeneralFailure", win_gen_failure, failure::other, io_step::write, device_kind::other,
     err::device_io_error},
    {"NoErrorAtAll", win_success, failure::other, io_step::write, device_kind::disk,
     err::device_io_error},
};

} // namespace fanfoldr::testing
