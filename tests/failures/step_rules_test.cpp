// The step rules, for every system at once: the rows of the Linux errno table and of the Windows
// error table, each as the failure its code becomes, at the step and on the device where it
// happens. The tables themselves are checked by their own tests (the Windows one under Wine).
#include "failures/step_rules.hpp"

#include "base/run_error.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace fanfoldr {
namespace {

// The all-step loops below run over this array, not over the enum itself. A new io_step must be
// added here by hand, or those loops pass without having tried it.
constexpr io_step all_steps[] = {io_step::probe, io_step::open_source, io_step::create_output,
                                 io_step::read,  io_step::write,       io_step::close};
// The second axis of the sweep: with the six steps above, one failure is tried in twelve
// combinations.
constexpr device_kind all_devices[] = {device_kind::disk, device_kind::other};

// One expected translation: what, step and device go in and run_error must come out. No errno or
// Windows code is passed to the rules, so the system shows up in the name alone.
struct row {
    // Becomes the last part of a gtest test name, so it may hold only letters, digits and
    // underscores and must be unique in the table. Two rows for one code therefore need a suffix,
    // as in ENOENT_Probing and ENOENT_CreatingAPicture.
    const char* name; // the system code it stands for
    failure what;
    io_step step;
    device_kind device;
    // Expected twice over: as the return value of run_error_of and as the number() of the
    // exception from raise_failure.
    int run_error;
};

// The step splits three failures here: not_found and too_many_open give 53 when the source is
// opened but 76 and 67 at the other steps listed, and no_space gives 67 on creating but 61 on
// writing or closing. The device splits not_ready: 71 on a disk, 24 elsewhere. Some rows of the
// two systems pass identical arguments, such as ENOENT_OpeningTheSource and
// FileNotFoundOpeningTheSource, so a broken rule fails under both names.
constexpr row rows[] = {
    // Linux
    {"ENOENT_OpeningTheSource", failure::not_found, io_step::open_source, device_kind::disk, 53},
    {"ENOENT_CreatingAPicture", failure::not_found, io_step::create_output, device_kind::disk, 76},
    {"ENOENT_Probing", failure::not_found, io_step::probe, device_kind::disk, 76},
    {"ENOTDIR", failure::path_not_found, io_step::probe, device_kind::disk, 76},
    {"ENAMETOOLONG", failure::bad_name, io_step::open_source, device_kind::disk, 64},
    {"EACCES_EPERM_EISDIR_ELOOP", failure::access_denied, io_step::create_output, device_kind::disk,
     75},
    {"EROFS", failure::read_only, io_step::create_output, device_kind::disk, 70},
    {"ETXTBSY_EAGAIN", failure::busy, io_step::read, device_kind::disk, 70},
    {"ENOSPC_EDQUOT_Creating", failure::no_space, io_step::create_output, device_kind::disk, 67},
    {"ENOSPC_EDQUOT_Writing", failure::no_space, io_step::write, device_kind::disk, 61},
    {"EFBIG_Writing", failure::too_large, io_step::write, device_kind::disk, 61},
    {"EFBIG_Creating", failure::too_large, io_step::create_output, device_kind::disk, 61},
    {"EMFILE_ENFILE_Creating", failure::too_many_open, io_step::create_output, device_kind::disk,
     67},
    {"EMFILE_ENFILE_OpeningTheSource", failure::too_many_open, io_step::open_source,
     device_kind::disk, 53},
    {"EMFILE_Probing", failure::too_many_open, io_step::probe, device_kind::disk, 67},
    {"ENOMEM", failure::no_memory, io_step::read, device_kind::disk, 7},
    {"ENXIO_ENODEV", failure::no_device, io_step::open_source, device_kind::disk, 68},
    {"EIO_AnyOther", failure::other, io_step::read, device_kind::disk, 57},
    // Windows
    {"FileNotFoundOpeningTheSource", failure::not_found, io_step::open_source, device_kind::disk,
     53},
    {"FileNotFoundCreatingAPicture", failure::not_found, io_step::create_output, device_kind::disk,
     76},
    {"PathNotFound", failure::path_not_found, io_step::probe, device_kind::disk, 76},
    {"InvalidName", failure::bad_name, io_step::create_output, device_kind::disk, 64},
    {"AccessDenied", failure::access_denied, io_step::create_output, device_kind::disk, 75},
    {"SharingViolation", failure::busy, io_step::open_source, device_kind::disk, 70},
    {"LockViolation", failure::busy, io_step::read, device_kind::disk, 70},
    {"WriteProtect", failure::read_only, io_step::write, device_kind::disk, 70},
    {"InvalidDrive", failure::no_device, io_step::probe, device_kind::disk, 68},
    {"DeviceDoesNotExist", failure::no_device, io_step::open_source, device_kind::other, 68},
    {"BadUnit", failure::no_device, io_step::read, device_kind::disk, 68},
    {"DiskNotReady", failure::not_ready, io_step::read, device_kind::disk, 71},
    {"OtherDeviceNotReady", failure::not_ready, io_step::write, device_kind::other, 24},
    {"UnrecognisedMedia", failure::media, io_step::read, device_kind::disk, 72},
    {"WriteFault", failure::write_fault, io_step::write, device_kind::other, 25},
    {"OutOfPaper", failure::out_of_paper, io_step::write, device_kind::other, 27},
    {"DiskFullWriting", failure::no_space, io_step::write, device_kind::disk, 61},
    {"DiskFullClosing", failure::no_space, io_step::close, device_kind::disk, 61},
    {"DiskFullCreating", failure::no_space, io_step::create_output, device_kind::disk, 67},
    {"TooManyOpenFilesCreating", failure::too_many_open, io_step::create_output, device_kind::disk,
     67},
    {"TooManyOpenFilesOpeningTheSource", failure::too_many_open, io_step::open_source,
     device_kind::disk, 53},
    {"NotEnoughMemory", failure::no_memory, io_step::create_output, device_kind::disk, 7},
    {"AnythingElse", failure::other, io_step::read, device_kind::disk, 57},
};

// gtest finds this through argument-dependent lookup, so it has to stay in the namespace of row.
// Without it a failing test would print the row as raw bytes.
void PrintTo(const row& r, std::ostream* out) {
    *out << r.name;
}

// Needs no set-up; it only ties the tests to the parameter type. The plain TEST cases further down
// can share its name because the instantiated suite is called Rows/StepRules.
class StepRules : public ::testing::TestWithParam<row> {};

TEST_P(StepRules, GiveTheRunErrorOfTheRow) {
    const row& r = GetParam();
    EXPECT_EQ(run_error_of(r.what, r.step, r.device), r.run_error);
    try {
        raise_failure(r.what, r.step, r.device);
        // Reached only if raise_failure returns. Without this line a call that throws nothing
        // would pass, since the check in the handler would never run.
        ADD_FAILURE() << "nothing raised";
    } catch (const run_error& e) {
        EXPECT_EQ(e.number(), r.run_error);
    }
}

// Turns a row into a test name such as Rows/StepRules.GiveTheRunErrorOfTheRow/ENOTDIR, which can
// be picked out with a filter; the default would be a bare index.
INSTANTIATE_TEST_SUITE_P(Rows, StepRules, ::testing::ValuesIn(rows),
                         [](const auto& info) { return std::string(info.param.name); });

// The failures that mean the same at every step and on every device, checked at all of them, so
// a step or device test that leaks into the wrong failure shows.
TEST(StepRules, StepAndDeviceMatterOnlyWhereTheRulesSaySo) {
    struct fixed {
        failure what;
        int run_error;
    };
    // Failures whose number depends on neither step nor device. not_found, too_many_open, no_space
    // and not_ready are left out because they do vary; the second loop takes those.
    constexpr fixed failures[] = {
        {failure::path_not_found, 76}, {failure::access_denied, 75}, {failure::read_only, 70},
        {failure::busy, 70},           {failure::too_large, 61},     {failure::no_memory, 7},
        {failure::no_device, 68},      {failure::media, 72},         {failure::write_fault, 25},
        {failure::out_of_paper, 27},   {failure::other, 57},
    };
    for (const fixed& f : failures)
        for (const io_step step : all_steps)
            for (const device_kind device : all_devices)
                EXPECT_EQ(run_error_of(f.what, step, device), f.run_error)
                    << "failure " << static_cast<int>(f.what) << ", step "
                    << static_cast<int>(step);
    // Each step rule, at every step.
    for (const io_step step : all_steps) {
        // Adds the step's number to a failure message from this pass of the loop, as the checks
        // below do not print it themselves.
        SCOPED_TRACE(static_cast<int>(step));
        const bool source = step == io_step::open_source;
        const bool create = step == io_step::create_output;
        // The device is left out of these three calls, since only the step decides. For example,
        // no_space gives 67 at create_output and 61 at the other five steps.
        EXPECT_EQ(run_error_of(failure::not_found, step), source ? 53 : 76);
        EXPECT_EQ(run_error_of(failure::too_many_open, step), source ? 53 : 67);
        EXPECT_EQ(run_error_of(failure::no_space, step), create ? 67 : 61);
        // The reverse case: the device decides, and the answer must stay the same at all six
        // steps.
        EXPECT_EQ(run_error_of(failure::not_ready, step, device_kind::disk), 71);
        EXPECT_EQ(run_error_of(failure::not_ready, step, device_kind::other), 24);
    }
}

// Only a missing name, and only at the probe, is an answer.
TEST(StepRules, AMissingNameAtTheProbeIsAnAnswer) {
    // run_error_of and raise_failure still turn this same pair into 76, as the row ENOENT_Probing
    // shows. is_answer is thus a separate question, and those two do not filter answers out.
    EXPECT_TRUE(is_answer(failure::not_found, io_step::probe));
    for (const io_step step : all_steps) {
        EXPECT_EQ(is_answer(failure::not_found, step), step == io_step::probe);
    }
    // A missing directory on the way is not an answer, even at the probe: only not_found is, not
    // its neighbour path_not_found.
    for (const failure other : {failure::path_not_found, failure::access_denied, failure::other})
        EXPECT_FALSE(is_answer(other, io_step::probe));
}

} // namespace
} // namespace fanfoldr
