// fanfoldr.exe under Wine, run the way the Linux binary is run: in a session of its own, in a
// fresh directory under /tmp (drive Z: to Wine), with its output read back from a file.
#include "e2e/harness.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace fanfoldr::e2e {
namespace {

namespace fs = std::filesystem;

// Another Windows program holding a file open without sharing, until release() or the end of
// the test.
class held_file {
  public:
    held_file(const scratch_dir& dir, const std::string& name) {
        int in[2];
        int out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setsid();
            if (::chdir(dir.path.c_str()) != 0) ::_exit(120);
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 2);
            for (const int fd : {in[0], in[1], out[0], out[1], null}) ::close(fd);
            ::execl(FANFOLDR_WINE_RUN, FANFOLDR_WINE_RUN, FANFOLDR_HOLD_FILE, name.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        release_ = in[1];
        char said[5] = {};
        held_ = ::read(out[0], said, sizeof said) == 5 && std::string(said, 4) == "held";
        ::close(out[0]);
    }
    ~held_file() { release(); }
    held_file(const held_file&) = delete;
    held_file& operator=(const held_file&) = delete;

    bool held() const { return held_; }
    void release() {
        if (release_ >= 0) ::close(release_);
        release_ = -1;
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool held_ = false;
};

struct wine_case {
    const char* name;
    std::string source;                          // NOTES.TXT, written first when not empty
    std::function<void(const scratch_dir&)> set; // then the situation itself
    std::vector<std::string> args;
    const char* held; // a file another program holds open without sharing, or none
    run_options options;
    int status;
    const char* message; // the report's message; none for a run that ends without one
    std::vector<std::pair<std::string, long>> sizes;
};

void nothing(const scratch_dir&) {}

std::vector<wine_case> wine_cases() {
    const std::string ten = lines(10, "some text");
    // Deep enough that the name alone fits the full-path limit and the current directory does
    // not: the limit counts the real current directory.
    const std::string deep = std::string("DIRECTRY\\") + "DIRECTRY\\DIRECTRY\\DIRECTRY\\" +
                             "DIRECTRY\\DIRECTRY\\DIRECTRY\\DIRECTRY\\DIRECTRY\\DIRECTRY\\" +
                             "DIRECTRY\\DIRECTRY\\NOTES";
    return {
        {"Converts",
         hello,
         nothing,
         {"notes"},
         nullptr,
         {},
         0,
         nullptr,
         {{"NOTES.ANS", hello_ans}, {"NOTES.ASC", hello_asc}}},
        {"NoWordsGiveTheUsageScreen",
         hello,
         nothing,
         {},
         nullptr,
         {},
         1,
         nullptr,
         {{"NOTES.ANS", absent}}},
        {"StemWithADotGivesTheUsageScreen",
         hello,
         nothing,
         {"notes.txt"},
         nullptr,
         {},
         1,
         nullptr,
         {{"NOTES.ANS", absent}}},
        {"MissingSourceGivesTheUsageScreen",
         "",
         nothing,
         {"notes"},
         nullptr,
         {},
         1,
         nullptr,
         {{"NOTES.ANS", absent}}},
        {"EmptySourceGivesTheUsageScreen",
         "",
         [](const scratch_dir& d) { d.write("NOTES.TXT", ""); },
         {"notes"},
         nullptr,
         {},
         1,
         nullptr,
         {{"NOTES.ANS", absent}, {"NOTES.TXT", 0}}},
        {"MissingDirectory",
         hello,
         nothing,
         {"nodir\\notes"},
         nullptr,
         {},
         76,
         "Path not found",
         {{"NOTES.ANS", absent}}},
        {"BadFileName",
         hello,
         nothing,
         {"notes+"},
         nullptr,
         {},
         64,
         "Bad file name",
         {{"NOTES.ANS", absent}}},
        {"StemOfNineCharacters",
         hello,
         nothing,
         {"notesfile"},
         nullptr,
         {},
         64,
         "Bad file name",
         {}},
        {"CurrentDirectoryCountsForTheFullPath",
         hello,
         nothing,
         {deep},
         nullptr,
         {},
         64,
         "Bad file name",
         {}},
        {"RelativeNameOnAMissingDrive",
         hello,
         nothing,
         {"q:notes"},
         nullptr,
         {},
         68,
         "Device unavailable",
         {{"NOTES.ANS", absent}}},
        {"AbsoluteNameOnAMissingDrive",
         hello,
         nothing,
         {"q:\\notes"},
         nullptr,
         {},
         76,
         "Path not found",
         {}},
        // Wine quotes an argument that holds a blank; as under DOS, the quotes stay in the tail.
        {"QuotedWordCarriesItsQuotes",
         hello,
         nothing,
         {"notes x"},
         nullptr,
         {},
         64,
         "Bad file name",
         {{"NOTES.ANS", absent}}},
        // The read-only attribute is what Wine shows for a file nobody may write.
        {"ReadOnlyPicture",
         hello,
         [](const scratch_dir& d) {
             d.write("NOTES.ASC", "older");
             fs::permissions(d / "NOTES.ASC", fs::perms::owner_read | fs::perms::group_read |
                                                  fs::perms::others_read);
         },
         {"notes"},
         nullptr,
         {},
         75,
         "Path/File access error",
         {{"NOTES.ANS", 0}, {"NOTES.ASC", 5}}},
        {"PictureHeldByAnotherProgram",
         hello,
         nothing,
         {"notes"},
         "NOTES.ASC",
         {},
         70,
         "Permission denied",
         {{"NOTES.ANS", 0}, {"NOTES.ASC", 0}}},
        {"SourceHeldByAnotherProgram",
         hello,
         nothing,
         {"notes"},
         "NOTES.TXT",
         {},
         70,
         "Permission denied",
         {{"NOTES.ANS", absent}}},
        {"FullDisk",
         ten,
         [](const scratch_dir& d) { fs::create_symlink("/dev/full", d / "NOTES.ASC"); },
         {"notes"},
         nullptr,
         {},
         61,
         "Disk full",
         {{"NOTES.ANS", 110 + 109 * 11}}},
        {"SourceIsAFifo",
         "",
         [](const scratch_dir& d) { ::mkfifo((d / "NOTES.TXT").c_str(), 0644); },
         {"notes"},
         nullptr,
         {},
         1,
         nullptr,
         {{"NOTES.ANS", absent}}},
        {"SourceIsDevZeroThroughALink",
         "",
         [](const scratch_dir& d) { fs::create_symlink("/dev/zero", d / "NOTES.TXT"); },
         {"notes"},
         nullptr,
         {},
         1,
         nullptr,
         {{"NOTES.ANS", absent}}},
        // Larger than a pipe holds, so a picture written into the FIFO would block the run.
        {"PictureIsAFifo",
         lines(3000, std::string(60, 'y')),
         [](const scratch_dir& d) { ::mkfifo((d / "NOTES.ASC").c_str(), 0644); },
         {"notes"},
         nullptr,
         {},
         68,
         "Device unavailable",
         {{"NOTES.ANS", 0}}},
        {"PictureIsDevNullThroughALink",
         hello,
         [](const scratch_dir& d) { fs::create_symlink("/dev/null", d / "NOTES.ASC"); },
         {"notes"},
         nullptr,
         {},
         0,
         nullptr,
         {{"NOTES.ANS", hello_ans}}},
        {"PictureHardLinkedToTheSource",
         hello,
         [](const scratch_dir& d) { fs::create_hard_link(d / "NOTES.TXT", d / "notes.asc"); },
         {"notes"},
         nullptr,
         {},
         75,
         "Path/File access error",
         {{"NOTES.ANS", absent}}},
        {"DirectoryNamedLikeThePicture",
         hello,
         [](const scratch_dir& d) { fs::create_directory(d / "NOTES.ANS"); },
         {"notes"},
         nullptr,
         {},
         75,
         "Path/File access error",
         {{"NOTES.ASC", absent}}},
        {"SourceIsADirectory",
         "",
         [](const scratch_dir& d) { fs::create_directory(d / "NOTES.TXT"); },
         {"notes"},
         nullptr,
         {},
         75,
         "Path/File access error",
         {{"NOTES.ANS", absent}}},
        {"FirstByteIsTheEndMark",
         "\x1a" + hello,
         nothing,
         {"notes"},
         nullptr,
         {},
         62,
         "Input past end of file",
         {{"NOTES.ANS", 110}, {"NOTES.ASC", 81}}},
        {"NoStreamsConverts",
         hello,
         nothing,
         {"notes"},
         nullptr,
         {.closed = {0, 1, 2}},
         0,
         nullptr,
         {{"NOTES.ANS", hello_ans}, {"NOTES.ASC", hello_asc}}},
        {"ReportIntoAClosedPipe",
         "\x1a",
         nothing,
         {"notes"},
         nullptr,
         {.closed_pipe = true},
         62,
         nullptr,
         {{"NOTES.ANS", 110}, {"NOTES.ASC", 81}}},
    };
}

void PrintTo(const wine_case& c, std::ostream* out) {
    *out << c.name;
}

class WineRun : public ::testing::TestWithParam<wine_case> {};

TEST_P(WineRun, EndsAsAWindowsUserWouldSee) {
    const wine_case& c = GetParam();
    scratch_dir dir;
    if (!c.source.empty()) dir.write("NOTES.TXT", c.source);
    c.set(dir);
    std::optional<held_file> holder;
    if (c.held) {
        holder.emplace(dir, c.held);
        ASSERT_TRUE(holder->held()) << "the helper could not hold " << c.held;
    }
    const run_result r = run(dir, c.args, c.options);
    if (holder) holder->release();

    ASSERT_NE(r.status, hung) << "the run did not end";
    expect_ending(r, c.status, c.message);
    expect_sizes(dir, c.sizes);
    if (!c.source.empty()) {
        EXPECT_TRUE(dir.read("NOTES.TXT") == c.source) << "the source changed";
    }
}

INSTANTIATE_TEST_SUITE_P(Situations, WineRun, ::testing::ValuesIn(wine_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WineAnswers, HelpAndVersionAnswerOnStandardOutput) {
    scratch_dir dir;
    const run_result version = run(dir, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("fanfoldr ") + FANFOLDR_VERSION + "\n");
    const run_result help = run(dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Filename[.TXT]"), std::string::npos) << help.out;
    // With more on the line it is the option command line's --help all the same.
    const run_result more = run(dir, {"--help", "x"});
    EXPECT_EQ(more.status, 0);
    EXPECT_EQ(more.out, help.out);
    // An answer that cannot be written is no success.
    for (const char* option : {"--help", "--version"}) {
        const run_result full = run(dir, {option}, {.stdout_to = "/dev/full"});
        EXPECT_EQ(full.status, 61) << option;
    }
}

TEST(WineNames, AnExistingPictureIsReplacedInPlaceAndANewOneTakesTheNameAsBuilt) {
    scratch_dir dir;
    dir.write("notes.txt", hello);
    dir.write("notes.asc", std::string(9999, '#'));
    const run_result r = run(dir, {"Notes"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(fs::file_size(dir / "notes.asc"), 324u);
    EXPECT_FALSE(dir.exists("NOTES.ASC"));
    EXPECT_EQ(fs::file_size(dir / "NOTES.ANS"), 437u);
    EXPECT_FALSE(dir.exists("notes.ans"));
}

TEST(WineNames, DirectoryPartsAndDrivesAreTheSystemsOwn) {
    scratch_dir dir;
    fs::create_directory(dir / "Docs");
    dir.write("Docs/notes.txt", hello);
    // The scratch directory is on drive Z:, the root of the Linux file system.
    const std::string absolute = "z:" + dir.path.string() + "/docs/notes";
    for (const std::string& stem :
         std::vector<std::string>{"docs\\notes", "DOCS/NOTES", "z:docs\\notes", absolute}) {
        const run_result r = run(dir, {stem});
        EXPECT_EQ(r.status, 0) << stem << ": " << r.out;
        EXPECT_EQ(dir.read("Docs/NOTES.ASC").size(), 324u) << stem;
        fs::remove(dir / "Docs/NOTES.ASC");
    }
}

TEST(WineNames, ReservedDeviceNamesAreEmptyAndNeverOpened) {
    for (const std::string stem : {"con", "nul", "aux", "prn", "com1", "lpt9", "docs\\con"}) {
        scratch_dir dir;
        fs::create_directory(dir / "DOCS");
        const run_result r = run(dir, {stem});
        EXPECT_EQ(r.status, 1) << stem << ": " << r.out;
        EXPECT_EQ(r.out, "") << stem;
        EXPECT_TRUE(fs::is_empty(dir.path / "DOCS")) << stem;
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(dir.path))
            left.push_back(entry.path().filename());
        EXPECT_EQ(left, std::vector<std::string>{"DOCS"}) << stem;
    }
}

} // namespace
} // namespace fanfoldr::e2e
