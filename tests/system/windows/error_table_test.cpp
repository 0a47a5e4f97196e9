// The system error table, row by row: most of these failures cannot be made to happen under
// Wine (a write-protected disk, a drive that is not ready, a printer out of paper), so this is
// where they are shown.
#include "system/windows/error_rows.hpp"
#include "system/windows/error_table.hpp"

#include "base/run_error.hpp"
#include "failures/step_rules.hpp"

#include <winerror.h>

#include <gtest/gtest.h>

#include <string>

namespace fanfoldr {
namespace {

using testing::windows_error_row;

// The rows' numbers are the system's codes.
static_assert(testing::win_success == ERROR_SUCCESS);
static_assert(testing::win_file_not_found == ERROR_FILE_NOT_FOUND);
static_assert(testing::win_path_not_found == ERROR_PATH_NOT_FOUND);
static_assert(testing::win_too_many_open_files == ERROR_TOO_MANY_OPEN_FILES);
static_assert(testing::win_access_denied == ERROR_ACCESS_DENIED);
static_assert(testing::win_not_enough_memory == ERROR_NOT_ENOUGH_MEMORY);
static_assert(testing::win_outofmemory == ERROR_OUTOFMEMORY);
static_assert(testing::win_invalid_drive == ERROR_INVALID_DRIVE);
static_assert(testing::win_write_protect == ERROR_WRITE_PROTECT);
static_assert(testing::win_bad_unit == ERROR_BAD_UNIT);
static_assert(testing::win_not_ready == ERROR_NOT_READY);
static_assert(testing::win_crc == ERROR_CRC);
static_assert(testing::win_out_of_paper == ERROR_OUT_OF_PAPER);
static_assert(testing::win_write_fault == ERROR_WRITE_FAULT);
static_assert(testing::win_gen_failure == ERROR_GEN_FAILURE);
static_assert(testing::win_sharing_violation == ERROR_SHARING_VIOLATION);
static_assert(testing::win_lock_violation == ERROR_LOCK_VIOLATION);
static_assert(testing::win_handle_disk_full == ERROR_HANDLE_DISK_FULL);
static_assert(testing::win_dev_not_exist == ERROR_DEV_NOT_EXIST);
static_assert(testing::win_disk_full == ERROR_DISK_FULL);
static_assert(testing::win_invalid_name == ERROR_INVALID_NAME);
static_assert(testing::win_bad_pathname == ERROR_BAD_PATHNAME);
static_assert(testing::win_filename_exced_range == ERROR_FILENAME_EXCED_RANGE);
static_assert(testing::win_no_such_device == error_no_such_device);
static_assert(testing::win_unrecognized_media == ERROR_UNRECOGNIZED_MEDIA);
static_assert(testing::win_cant_resolve_filename == ERROR_CANT_RESOLVE_FILENAME);

class SystemErrorTable : public ::testing::TestWithParam<windows_error_row> {};

// The code becomes the failure of its row, which the layer raises as the run error of the row's
// step and device.
TEST_P(SystemErrorTable, GivesTheFailureAndTheRunErrorOfItsRow) {
    const windows_error_row& r = GetParam();
    const failure what = failure_of_system_error(r.code);
    EXPECT_EQ(what, r.what);
    EXPECT_EQ(run_error_of(what, r.step, r.device), r.run_error);
}

INSTANTIATE_TEST_SUITE_P(Rows, SystemErrorTable, ::testing::ValuesIn(testing::windows_error_rows),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace fanfoldr
