// Faults on the real file system, met by the real binary: each case sets up a scratch
// directory, runs the program and checks the report, the exit status, which files exist with
// which sizes, and that the source is as it was.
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
#include <vector>

namespace fanfoldr::e2e {
namespace {

namespace fs = std::filesystem;

constexpr uid_t nobody = 65534;

struct file_fault {
    const char* name;
    std::string source;                          // NOTES.TXT, written first when not empty
    std::function<void(const scratch_dir&)> set; // then the fault itself
    std::vector<std::string> args;
    run_options options;
    int status;
    const char* message; // the report's message; none for a run that ends without one
    std::vector<std::pair<std::string, long>> sizes;
};

std::vector<file_fault> file_faults() {
    const std::string ten = lines(10, "some text");
    return {
        {"OutputLinkedToDevFull",
         ten,
         [](const scratch_dir& d) { fs::create_symlink("/dev/full", d / "NOTES.ASC"); },
         {"NOTES"},
         {},
         61,
         "Disk full",
         // The picture that did not fail receives every byte handed to it.
         {{"NOTES.ANS", converted(10).ans}}},
        // Failures that can be seen before anything is opened for writing leave both older
        // pictures as they were, so the pair still matches.
        {"ReadOnlyPlainPicture",
         hello,
         [](const scratch_dir& d) {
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
             d.write("NOTES.ASC", "older");
             fs::permissions(d / "NOTES.ASC", fs::perms::owner_read | fs::perms::group_read |
                                                  fs::perms::others_read);
         },
         {"NOTES"},
         {.unprivileged = true},
         75,
         "Path/File access error",
         {{"NOTES.ANS", absent}, {"NOTES.ASC", 5}}},
        {"PlainPictureIsADirectory",
         hello,
         [](const scratch_dir& d) {
             d.write("NOTES.ANS", "older colour");
             fs::create_directory(d / "NOTES.ASC");
         },
         {"NOTES"},
         {},
         75,
         "Path/File access error",
         {{"NOTES.ANS", 12}}},
        // One device may take both pictures: nothing of either is lost by it.
        {"BothPicturesLinkedToDevNull",
         hello,
         [](const scratch_dir& d) {
             fs::create_symlink("/dev/null", d / "NOTES.ANS");
             fs::create_symlink("/dev/null", d / "NOTES.ASC");
         },
         {"NOTES"},
         {},
         0,
         nullptr,
         {}},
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
        {"DirectoryNamedLikeThePicture",
         hello,
         [](const scratch_dir& d) { fs::create_directory(d / "NOTES.ANS"); },
         {"NOTES"},
         {},
         75,
         "Path/File access error",
         {{"NOTES.ASC", absent}}},
        {"SourceIsADirectory",
         "",
         [](const scratch_dir& d) { fs::create_directory(d / "NOTES.TXT"); },
         {"NOTES"},
         {},
         75,
         "Path/File access error",
         {{"NOTES.ANS", absent}, {"NOTES.ASC", absent}}},
        {"MissingDirectory",
         hello,
         [](const scratch_dir&) {},
         {"NODIR\\NOTES"},
         {},
         76,
         "Path not found",
         {{"NOTES.ANS", absent}, {"NODIR", absent}}},
        {"SourceIsAFifo",
         "",
         [](const scratch_dir& d) { ::mkfifo((d / "NOTES.TXT").c_str(), 0644); },
         {"NOTES"},
         {},
         1,
         nullptr,
         {{"NOTES.ANS", absent}, {"NOTES.ASC", absent}}},
        {"SourceIsDevZeroThroughALink",
         "",
         [](const scratch_dir& d) { fs::create_symlink("/dev/zero", d / "NOTES.TXT"); },
         {"NOTES"},
         {},
         1,
         nullptr,
         {{"NOTES.ANS", absent}, {"NOTES.ASC", absent}}},
        {"PictureSymlinkedToTheSource",
         hello,
         [](const scratch_dir& d) { fs::create_symlink("NOTES.TXT", d / "NOTES.ANS"); },
         {"NOTES"},
         {},
         75,
         "Path/File access error",
         {{"NOTES.ASC", absent}}},
        {"PictureHardLinkedToTheSource",
         hello,
         [](const scratch_dir& d) { fs::create_hard_link(d / "NOTES.TXT", d / "notes.asc"); },
         {"NOTES"},
         {},
         75,
         "Path/File access error",
         {{"NOTES.ANS", absent}}},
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
        {"FirstByteIsTheEndMark",
         "\x1a" + hello,
         [](const scratch_dir&) {},
         {"NOTES"},
         {},
         62,
         "Input past end of file",
         {{"NOTES.ANS", stopped_after(0).ans}, {"NOTES.ASC", stopped_after(0).asc}}},
        // No terminal and no standard streams at all: the pictures must not take the place of
        // standard output, and nothing may wait.
        {"NoStreamsConverts",
         hello,
         [](const scratch_dir&) {},
         {"NOTES"},
         {.closed = {0, 1, 2}},
         0,
         nullptr,
         {{"NOTES.ANS", hello_ans}, {"NOTES.ASC", hello_asc}}},
        // The report cannot be written (SIGPIPE, then EPIPE): the files are closed all the same.
        {"ReportIntoAClosedPipe",
         "\x1a",
         [](const scratch_dir&) {},
         {"NOTES"},
         {.closed_pipe = true},
         62,
         nullptr,
         {{"NOTES.ANS", stopped_after(0).ans}, {"NOTES.ASC", stopped_after(0).asc}}},
        {"NoStreamsFatal",
         "\x1a",
         [](const scratch_dir&) {},
         {"NOTES"},
         {.closed = {0, 1, 2}},
         62,
         nullptr,
         {{"NOTES.ANS", stopped_after(0).ans}, {"NOTES.ASC", stopped_after(0).asc}}},
    };
}

void PrintTo(const file_fault& c, std::ostream* out) {
    *out << c.name;
}

class FileFault : public ::testing::TestWithParam<file_fault> {};

TEST_P(FileFault, ReportsAndKeepsTheSource) {
    const file_fault& c = GetParam();
    scratch_dir dir;
    // Room for user nobody to create the pictures.
    fs::permissions(dir.path, fs::perms::all);
    if (!c.source.empty()) dir.write("NOTES.TXT", c.source);
    c.set(dir);
    const run_result r = run(dir, c.args, c.options);
    expect_fault_ending(dir, r, c.status, c.message, c.sizes, c.source);
}

INSTANTIATE_TEST_SUITE_P(Faults, FileFault, ::testing::ValuesIn(file_faults()),
                         [](const auto& info) { return std::string(info.param.name); });

// Three seconds of runs, and at least 20 however slow each run is (under valgrind).
class PictureSwappedWithALinkToTheSource : public ::testing::TestWithParam<const char*> {};

TEST_P(PictureSwappedWithALinkToTheSource, NeverChangesTheSource) {
    expect_source_kept_while_swapped(GetParam(), {std::chrono::seconds(3), 20, 400});
}

INSTANTIATE_TEST_SUITE_P(Pictures, PictureSwappedWithALinkToTheSource,
                         ::testing::Values("T.ANS", "T.ASC"),
                         [](const auto& info) { return std::string(info.param).substr(2); });

} // namespace
} // namespace fanfoldr::e2e
