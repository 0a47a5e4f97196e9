// The system error table, row by row: most of these failures cannot be made to happen under
// Wine (a write-protected disk, a drive that is not ready, a printer out of paper), so this is
// where they are shown.
#include "system/windows/error_table.hpp"

#include "base/run_error.hpp"
#include "failures/step_rules.hpp"

#include <winerror.h>

#include <gtest/gtest.h>

#include <ostream>

namespace fanfoldr {
namespace {

// What the Windows layer reports for a code at a step: the table, then the step rules.
int run_error_for_system_error(std::uint32_t code, io_step step, device_kind device) {
    return run_error_of(failure_of_system_error(code), step, device);
}

constexpr io_step all_steps[] = {io_step::probe, io_step::open_source, io_step::create_output,
                                 io_step::read,  io_step::write,       io_step::close};

struct row {
    const char* name;
    std::uint32_t code;
    io_step step;
    device_kind device;
    int run_error;
};

constexpr row rows[] = {
    {"FileNotFoundOpeningTheSource", ERROR_FILE_NOT_FOUND, io_step::open_source, device_kind::disk,
     err::file_not_found},
    {"FileNotFoundCreatingAPicture", ERROR_FILE_NOT_FOUND, io_step::create_output,
     device_kind::disk, err::path_not_found},
    {"PathNotFound", ERROR_PATH_NOT_FOUND, io_step::probe, device_kind::disk, err::path_not_found},
    {"AccessDenied", ERROR_ACCESS_DENIED, io_step::create_output, device_kind::disk,
     err::path_file_access_error},
    {"LinkLoop", ERROR_CANT_RESOLVE_FILENAME, io_step::open_source, device_kind::disk,
     err::path_file_access_error},
    {"SharingViolation", ERROR_SHARING_VIOLATION, io_step::open_source, device_kind::disk,
     err::permission_denied},
    {"LockViolation", ERROR_LOCK_VIOLATION, io_step::read, device_kind::disk,
     err::permission_denied},
    {"WriteProtect", ERROR_WRITE_PROTECT, io_step::write, device_kind::disk,
     err::permission_denied},
    {"InvalidDrive", ERROR_INVALID_DRIVE, io_step::probe, device_kind::disk,
     err::device_unavailable},
    {"DeviceDoesNotExist", ERROR_DEV_NOT_EXIST, io_step::open_source, device_kind::other,
     err::device_unavailable},
    {"NoSuchDevice", error_no_such_device, io_step::create_output, device_kind::other,
     err::device_unavailable},
    {"BadUnit", ERROR_BAD_UNIT, io_step::read, device_kind::disk, err::device_unavailable},
    {"DiskNotReady", ERROR_NOT_READY, io_step::read, device_kind::disk, err::disk_not_ready},
    {"OtherDeviceNotReady", ERROR_NOT_READY, io_step::write, device_kind::other,
     err::device_timeout},
    {"UnrecognisedMedia", ERROR_UNRECOGNIZED_MEDIA, io_step::read, device_kind::disk,
     err::disk_media_error},
    {"WriteFault", ERROR_WRITE_FAULT, io_step::write, device_kind::other, err::device_fault},
    {"OutOfPaper", ERROR_OUT_OF_PAPER, io_step::write, device_kind::other, err::out_of_paper},
    {"DiskFullWriting", ERROR_DISK_FULL, io_step::write, device_kind::disk, err::disk_full},
    {"DiskFullClosing", ERROR_DISK_FULL, io_step::close, device_kind::disk, err::disk_full},
    {"DiskFullCreating", ERROR_DISK_FULL, io_step::create_output, device_kind::disk,
     err::too_many_files},
    {"HandleDiskFullWriting", ERROR_HANDLE_DISK_FULL, io_step::write, device_kind::disk,
     err::disk_full},
    {"HandleDiskFullCreating", ERROR_HANDLE_DISK_FULL, io_step::create_output, device_kind::disk,
     err::too_many_files},
    {"TooManyOpenFilesCreating", ERROR_TOO_MANY_OPEN_FILES, io_step::create_output,
     device_kind::disk, err::too_many_files},
    {"TooManyOpenFilesOpeningTheSource", ERROR_TOO_MANY_OPEN_FILES, io_step::open_source,
     device_kind::disk, err::file_not_found},
    {"NotEnoughMemory", ERROR_NOT_ENOUGH_MEMORY, io_step::create_output, device_kind::disk,
     err::out_of_memory},
    {"OutOfMemory", ERROR_OUTOFMEMORY, io_step::read, device_kind::disk, err::out_of_memory},
    {"AnythingElse", ERROR_CRC, io_step::read, device_kind::disk, err::device_io_error},
    {"NoErrorAtAll", ERROR_SUCCESS, io_step::write, device_kind::disk, err::device_io_error},
};

void PrintTo(const row& r, std::ostream* out) {
    *out << r.name;
}

class SystemErrorTable : public ::testing::TestWithParam<row> {};

TEST_P(SystemErrorTable, GivesTheRunErrorOfItsRow) {
    const row& r = GetParam();
    EXPECT_EQ(run_error_for_system_error(r.code, r.step, r.device), r.run_error);
}

INSTANTIATE_TEST_SUITE_P(Rows, SystemErrorTable, ::testing::ValuesIn(rows),
                         [](const auto& info) { return std::string(info.param.name); });

// The codes that mean the same at every step and on every device, checked at all of them, so
// a step or device test that leaks into the wrong row shows.
TEST(SystemErrorTable, StepAndDeviceMatterOnlyWhereTheTableSaysSo) {
    struct fixed {
        std::uint32_t code;
        int run_error;
    };
    constexpr fixed codes[] = {
        {ERROR_PATH_NOT_FOUND, err::path_not_found},
        {ERROR_ACCESS_DENIED, err::path_file_access_error},
        {ERROR_SHARING_VIOLATION, err::permission_denied},
        {ERROR_WRITE_PROTECT, err::permission_denied},
        {ERROR_INVALID_DRIVE, err::device_unavailable},
        {ERROR_UNRECOGNIZED_MEDIA, err::disk_media_error},
        {ERROR_WRITE_FAULT, err::device_fault},
        {ERROR_OUT_OF_PAPER, err::out_of_paper},
        {ERROR_OUTOFMEMORY, err::out_of_memory},
        {ERROR_GEN_FAILURE, err::device_io_error},
    };
    for (const fixed& c : codes)
        for (const io_step step : all_steps)
            for (const device_kind device : {device_kind::disk, device_kind::other})
                EXPECT_EQ(run_error_for_system_error(c.code, step, device), c.run_error)
                    << "code " << c.code << ", step " << static_cast<int>(step);
    for (const io_step step : all_steps) {
        EXPECT_EQ(run_error_for_system_error(ERROR_NOT_READY, step, device_kind::disk),
                  err::disk_not_ready);
        EXPECT_EQ(run_error_for_system_error(ERROR_NOT_READY, step, device_kind::other),
                  err::device_timeout);
    }
}

// The table itself: each code to its portable failure, with no step in it. What a failure means
// at each step is tested once for every system, beside the step rules.
TEST(SystemErrorTable, EachCodeBecomesItsFailure) {
    struct code_row {
        std::uint32_t code;
        failure what;
    };
    constexpr code_row codes[] = {
        {ERROR_FILE_NOT_FOUND, failure::not_found},
        {ERROR_PATH_NOT_FOUND, failure::path_not_found},
        {ERROR_INVALID_NAME, failure::bad_name},
        {ERROR_BAD_PATHNAME, failure::bad_name},
        {ERROR_FILENAME_EXCED_RANGE, failure::bad_name},
        {ERROR_ACCESS_DENIED, failure::access_denied},
        {ERROR_WRITE_PROTECT, failure::read_only},
        {ERROR_SHARING_VIOLATION, failure::busy},
        {ERROR_LOCK_VIOLATION, failure::busy},
        {ERROR_INVALID_DRIVE, failure::no_device},
        {ERROR_DEV_NOT_EXIST, failure::no_device},
        {ERROR_BAD_UNIT, failure::no_device},
        {ERROR_NOT_READY, failure::not_ready},
        {ERROR_UNRECOGNIZED_MEDIA, failure::media},
        {ERROR_WRITE_FAULT, failure::write_fault},
        {ERROR_OUT_OF_PAPER, failure::out_of_paper},
        {ERROR_DISK_FULL, failure::no_space},
        {ERROR_HANDLE_DISK_FULL, failure::no_space},
        {ERROR_TOO_MANY_OPEN_FILES, failure::too_many_open},
        {ERROR_NOT_ENOUGH_MEMORY, failure::no_memory},
        {ERROR_OUTOFMEMORY, failure::no_memory},
        {ERROR_CRC, failure::other},
        {ERROR_SUCCESS, failure::other},
    };
    for (const code_row& row : codes)
        EXPECT_EQ(failure_of_system_error(row.code), row.what) << "code " << row.code;
}

} // namespace
} // namespace fanfoldr
