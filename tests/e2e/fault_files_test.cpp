// Faults on the real file system, met by the real binary: each case sets up a scratch
// directory, runs the program and checks the report, the exit status, which files exist with
// which sizes, and that the source is as it was.
#include "e2e/dos_cases.hpp"
#include "e2e/harness.hpp"
#include "e2e/swapped_picture.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace fanfoldr::e2e {
namespace {

namespace fs = std::filesystem;

// Pairs a table of file faults with one parameterised test, and adds a second test that races a
// running program. A row of the table carries a source text, a step that prepares the directory,
// the arguments and run options, and then the expected status, message and file sizes. The first
// test turns a row into files, hands the directory to run() and passes the result to
// expect_fault_ending(), which also compares the source. The second test leaves its whole loop to
// expect_source_kept_while_swapped() and chooses just the picture's name and the limits.
constexpr uid_t nobody = 65534;

// A null message demands empty standard output, and a size of absent demands that the file does
// not exist. Cases that rest on file modes set unprivileged, because root would pass straight
// through those modes.
std::vector<dos_case> file_faults() {
    // The two long-line rows pin a boundary from both sides: 32767 bytes before the CR LF convert
    // with status 0, while 32768 end with status 5 and leave pictures of the size stopped_after(1)
    // gives, for the one line "before" ahead of it.
    std::vector<dos_case> faults = {
        // Failures that can be seen before anything is opened for writing leave both older
        // pictures as they were, so the pair still matches.
        {"ReadOnlyPlainPicture",
         hello,
         [](const scratch_dir& d) {
             // The texts are 12 and 5 bytes long, the sizes the row expects afterwards, so a
             // truncated or rewritten picture shows up as a different size.
             d.write("NOTES.ANS", "older colour");
             d.write("NOTES.ASC", "older");
             fs::permissions(d / "NOTES.ASC", fs::perms::owner_read | fs::perms::group_read |
                                                  fs::perms::others_read);
         },
         {"NOTES"},
         {.unprivileged = true},
         75,
         "Path/File access error",
         {{"NOTES.ANS", 12}, {"NOTES.ASC", 5}}},
        {"ReadOnlyPlainPictureWithoutAColourOne",
         hello,
         [](const scratch_dir& d) {
             // With no older NOTES.ANS here, the row checks that a refusal over the plain picture
             // leaves no new colour picture behind.
             d.write("NOTES.ASC", "older");
             fs::permissions(d / "NOTES.ASC", fs::perms::owner_read | fs::perms::group_read |
                                                  fs::perms::others_read);
         },
         {"NOTES"},
         {.unprivileged = true},
         75,
         "Path/File access error",
         {{"NOTES.ANS", absent}, {"NOTES.ASC", 5}}},
        {"ReadOnlySourceConverts",
         hello,
         [](const scratch_dir& d) {
             fs::permissions(d / "NOTES.TXT", fs::perms::owner_read | fs::perms::group_read |
                                                  fs::perms::others_read);
         },
         {"NOTES"},
         {.unprivileged = true},
         0,
         nullptr,
         {{"NOTES.ANS", hello_ans}, {"NOTES.ASC", hello_asc}}},
        {"UnreadableSource",
         hello,
         [](const scratch_dir& d) { fs::permissions(d / "NOTES.TXT", fs::perms::none); },
         {"NOTES"},
         {.unprivileged = true},
         75,
         "Path/File access error",
         {{"NOTES.ANS", absent}, {"NOTES.ASC", absent}}},
        {"PictureSymlinkedToTheSource",
         hello,
         [](const scratch_dir& d) { fs::create_symlink("NOTES.TXT", d / "NOTES.ANS"); },
         {"NOTES"},
         {},
         75,
         "Path/File access error",
         {{"NOTES.ASC", absent}}},
        {"PlainPictureSymlinkedToTheSource",
         hello,
         [](const scratch_dir& d) { fs::create_symlink("NOTES.TXT", d / "notes.asc"); },
         {"NOTES"},
         {},
         75,
         "Path/File access error",
         {{"NOTES.ANS", absent}}},
        {"PlainPictureHardLinkedInUpperCase",
         hello,
         [](const scratch_dir& d) { fs::create_hard_link(d / "NOTES.TXT", d / "NOTES.ASC"); },
         {"NOTES"},
         {},
         75,
         "Path/File access error",
         {{"NOTES.ANS", absent}}},
        {"LineOf32767BytesConverts",
         std::string(32767, 'x') + "\r\n",
         [](const scratch_dir&) {},
         {"NOTES"},
         {},
         0,
         nullptr,
         {{"NOTES.ANS", converted(1).ans}, {"NOTES.ASC", converted(1).asc}}},
        {"LineOf32768Bytes",
         "before\r\n" + std::string(32768, 'x') + "\r\nafter\r\n",
         [](const scratch_dir&) {},
         {"NOTES"},
         {},
         5,
         "Illegal function call",
         {{"NOTES.ANS", stopped_after(1).ans}, {"NOTES.ASC", stopped_after(1).asc}}},
        {"NoStreamsFatal",
         "\x1a",
         [](const scratch_dir&) {},
         {"NOTES"},
         {.closed = {0, 1, 2}},
         62,
         nullptr,
         {{"NOTES.ANS", stopped_after(0).ans}, {"NOTES.ASC", stopped_after(0).asc}}},
    };
    // The non-const reference lets each case be moved into the table instead of copied.
    for (dos_case& c : shared_dos_cases()) faults.push_back(std::move(c));
    return faults;
}

class FileFault : public ::testing::TestWithParam<dos_case> {};

TEST_P(FileFault, ReportsAndKeepsTheSource) {
    const dos_case& c = GetParam();
    scratch_dir dir;
    // Room for user nobody to create the pictures.
    fs::permissions(dir.path, fs::perms::all);
    // An empty source means that no NOTES.TXT is made, and expect_fault_ending() then skips its
    // comparison.
    if (!c.source.empty()) dir.write("NOTES.TXT", c.source);
    // This must follow the writing of the source: some steps change the mode of NOTES.TXT or
    // hard-link to it, and both throw if it is not there.
    c.set(dir);
    const run_result r = run(dir, c.args, c.options);
    expect_fault_ending(dir, r, c.status, c.message, c.sizes, c.source);
}

// The case's name becomes part of the test's name, so it must be unique across this table and the
// shared cases, and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Faults, FileFault, ::testing::ValuesIn(file_faults()),
                         [](const auto& info) { return std::string(info.param.name); });

// Three seconds of runs, and at least 20 however slow each run is (under valgrind).
class PictureSwappedWithALinkToTheSource : public ::testing::TestWithParam<const char*> {};

TEST_P(PictureSwappedWithALinkToTheSource, NeverChangesTheSource) {
    expect_source_kept_while_swapped(GetParam(), {std::chrono::seconds(3), 20, 400});
}

// GoogleTest allows no dot in a test name, so the first two characters are cut: "T.ANS" gives
// "ANS". A new value needs a prefix of the same length.
INSTANTIATE_TEST_SUITE_P(Pictures, PictureSwappedWithALinkToTheSource,
                         ::testing::Values("T.ANS", "T.ASC"),
                         [](const auto& info) { return std::string(info.param).substr(2); });

} // namespace
} // namespace fanfoldr::e2e
