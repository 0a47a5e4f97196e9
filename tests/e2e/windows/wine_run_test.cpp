// fanfoldr.exe under Wine, run the way the Linux binary is run: in a session of its own, in a
// fresh directory under /tmp (drive Z: to Wine), with its output read back from a file.
#include "e2e/dos_cases.hpp"
#include "e2e/harness.hpp"
#include "e2e/tmux.hpp"
#include "e2e/windows/held_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace fanfoldr::e2e {
namespace {

namespace fs = std::filesystem;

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
    bool held_shared = false; // held open for writing, reading and writing shared
};

void nothing(const scratch_dir&) {}

// A Unix socket under a name, as Wine shows one: a device that does not open.
void make_socket(const fs::path& at) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, at.c_str(), sizeof address.sun_path - 1);
    ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::close(fd);
}

const std::string house = "\xE2\x8C\x82"; // U+2302, the glyph of byte 7F, in UTF-8

std::vector<wine_case> wine_cases() {
    // Deep enough that the name alone fits the full-path limit and the current directory does
    // not: the limit counts the real current directory.
    const std::string deep = std::string("DIRECTRY\\") + "DIRECTRY\\DIRECTRY\\DIRECTRY\\" +
                             "DIRECTRY\\DIRECTRY\\DIRECTRY\\DIRECTRY\\DIRECTRY\\DIRECTRY\\" +
                             "DIRECTRY\\DIRECTRY\\NOTES";
    std::vector<wine_case> cases = {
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
        // It is judged before either picture is opened, so an older colour picture stays.
        {"ReadOnlyPicture",
         hello,
         [](const scratch_dir& d) {
             d.write("NOTES.ANS", "older colour");
             d.write("NOTES.ASC", "older");
             fs::permissions(d / "NOTES.ASC", fs::perms::owner_read | fs::perms::group_read |
                                                  fs::perms::others_read);
         },
         {"notes"},
         nullptr,
         {},
         75,
         "Path/File access error",
         {{"NOTES.ANS", 12}, {"NOTES.ASC", 5}}},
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
        // A link loop is a name problem, as ELOOP is on Linux.
        {"SourceIsALinkLoop",
         "",
         [](const scratch_dir& d) { fs::create_symlink("NOTES.TXT", d / "NOTES.TXT"); },
         {"notes"},
         nullptr,
         {},
         75,
         "Path/File access error",
         {{"NOTES.ANS", absent}}},
        {"PicturesThatLinkToEachOther",
         hello,
         [](const scratch_dir& d) {
             fs::create_symlink("NOTES.ASC", d / "NOTES.ANS");
             fs::create_symlink("NOTES.ANS", d / "NOTES.ASC");
         },
         {"notes"},
         nullptr,
         {},
         75,
         "Path/File access error",
         {}},
        // A device that does not open: nothing to convert at the probe, unavailable as a
        // picture, as a socket is on Linux.
        {"SourceIsASocket",
         "",
         [](const scratch_dir& d) { make_socket(d / "NOTES.TXT"); },
         {"notes"},
         nullptr,
         {},
         1,
         nullptr,
         {{"NOTES.ANS", absent}}},
        {"PictureIsASocket",
         hello,
         [](const scratch_dir& d) { make_socket(d / "NOTES.ASC"); },
         {"notes"},
         nullptr,
         {},
         68,
         "Device unavailable",
         {}},
        // The house typed into a name is byte 7F, and goes back to the system as the house.
        {"NameWithTheHouseGlyph",
         "",
         [](const scratch_dir& d) { d.write(house + ".TXT", hello); },
         {house},
         nullptr,
         {},
         0,
         nullptr,
         {{house + ".ANS", hello_ans}, {house + ".ASC", hello_asc}}},
        // A program that keeps the source open for writing, sharing it, does not stop a run.
        {"SourceOpenForWritingWithSharing",
         hello,
         nothing,
         {"notes"},
         "NOTES.TXT",
         {},
         0,
         nullptr,
         {{"NOTES.ANS", hello_ans}, {"NOTES.ASC", hello_asc}},
         true},
        // An answer with no standard output fails as a write to a closed handle does.
        {"HelpWithStandardOutputClosed",
         "",
         nothing,
         {"--help"},
         nullptr,
         {.closed = {1}},
         57,
         nullptr,
         {}},
    };
    for (const dos_case& c : shared_dos_cases())
        cases.push_back(
            {c.name, c.source, c.set, c.args, nullptr, c.options, c.status, c.message, c.sizes});
    return cases;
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
        holder.emplace(dir, c.held, c.held_shared);
        ASSERT_TRUE(holder->held()) << "the helper could not hold " << c.held;
    }
    const run_result r = run(dir, c.args, c.options);
    if (holder) holder->release();
    expect_fault_ending(dir, r, c.status, c.message, c.sizes, c.source);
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
    // The manual of the zip is beside the program, not a manual page.
    EXPECT_TRUE(help.out.ends_with("\nMore in MANUAL.txt, beside fanfoldr.exe\n")) << help.out;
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

// A command line as a user types it at cmd.exe, run by cmd.exe in dir; what it prints comes
// back, and the status is the command line's.
run_result run_in_cmd(const scratch_dir& dir, const std::string& arguments) {
    std::string exe = "Z:" + std::string(FANFOLDR_BINARY);
    std::replace(exe.begin(), exe.end(), '/', '\\');
    std::vector<std::string> command = {
        "setsid", "sh", "-c", "cd \"$1\" && shift && exec \"$@\"", "sh", dir.path.string()};
    for (const std::string& word : launcher()) command.push_back(word);
    command.insert(command.end(), {"cmd.exe", "/c", exe + arguments});
    int status = -1;
    run_result r;
    r.out = run_program(command, &status);
    r.status = status;
    return r;
}

// cmd.exe keeps the blank before a redirection or a pipe in the command line; the question is
// asked all the same.
TEST(WineFromCmd, HelpAndVersionWithRedirectionAndAPipe) {
    scratch_dir dir;
    const run_result version = run_in_cmd(dir, " --version > v.txt");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(dir.read("v.txt"), std::string("fanfoldr ") + FANFOLDR_VERSION + "\n");
    const run_result help = run_in_cmd(dir, " --help > h.txt");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(dir.read("h.txt").rfind("Usage: fanfoldr [OPTION]... [--] FILE...", 0), 0u)
        << dir.read("h.txt");
    const run_result paged = run_in_cmd(dir, " --help | more");
    EXPECT_NE(paged.out.find("Filename[.TXT]  is the Source file"), std::string::npos) << paged.out;
}

// A whole name typed as a Windows user types it: the usage screen's status, and the hint on
// standard error, CR LF ended, with the name as typed (its case kept, the blank before cmd.exe's
// redirection not part of it).
TEST(WineFromCmd, AWholeNameGetsTheHintOnStandardError) {
    scratch_dir dir;
    dir.write("Notes.txt", "text\r\n");
    const run_result r = run_in_cmd(dir, " Notes.txt 2> err.txt > out.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(dir.read("err.txt"),
              "fanfoldr: to convert a file by its whole name: fanfoldr -- Notes.txt\r\n");
    const run_result plain = run_in_cmd(dir, " missing 2> err.txt > out.txt");
    EXPECT_EQ(plain.status, 1);
    EXPECT_EQ(dir.read("err.txt"), "");
    EXPECT_FALSE(dir.exists("Notes.ans") || dir.exists("NOTES.ANS"));
}

// The same command as on Linux gives the same picture: the tail starts with the blank after
// the program's name, and column 123 after a first word of 122 bytes loses its last digit.
TEST(WineFromCmd, TheBlankAfterTheNameCountsInTheTail) {
    scratch_dir dir;
    std::string line;
    for (int i = 0; i < 200; ++i) line += static_cast<char>('a' + i % 26);
    dir.write("NOTES.TXT", line + "\r\n");
    const run_result r = run_in_cmd(dir, " notes" + std::string(118, ' ') + "123 > out.txt");
    EXPECT_EQ(r.status, 0) << dir.read("out.txt");
    EXPECT_EQ(dir.read("NOTES.ASC").substr(81 + 5, 3), "lmn") << "not column 12";
}

// Wine gives files on tmpfs no volume serial, so files there are told apart by their final
// paths as well: a picture that is the source under another name is still refused, through a
// link of either kind, and the source stays as it was.
TEST(WineVolumeWithoutASerial, APictureThatIsTheSourceIsStillRefused) {
    if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no tmpfs at /dev/shm";
    for (const bool hard : {false, true}) {
        SCOPED_TRACE(hard ? "hard link" : "symbolic link");
        scratch_dir dir;
        char name[] = "/dev/shm/ffXXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        const fs::path shm = name;
        fs::create_directory_symlink(shm, dir / "shm");
        std::ofstream(shm / "NOTES.TXT", std::ios::binary) << hello;
        if (hard)
            fs::create_hard_link(shm / "NOTES.TXT", shm / "NOTES.ASC");
        else
            fs::create_symlink("NOTES.TXT", shm / "NOTES.ASC");
        run_options options;
        options.cwd = "shm";
        const run_result r = run(dir, {"notes"}, options);
        std::ifstream in(shm / "NOTES.TXT", std::ios::binary);
        const std::string source{std::istreambuf_iterator<char>(in), {}};
        const bool colour_made = fs::exists(shm / "NOTES.ANS");
        fs::remove_all(shm);
        EXPECT_EQ(r.status, 75) << r.out;
        EXPECT_TRUE(is_report(r.out, "Path/File access error")) << r.out;
        EXPECT_EQ(source, hello) << "the source changed";
        EXPECT_FALSE(colour_made);
    }
}

TEST(WineNames, AnExistingPictureIsReplacedInPlaceAndANewOneTakesTheNameAsBuilt) {
    scratch_dir dir;
    dir.write("notes.txt", hello);
    dir.write("notes.asc", std::string(9999, '#'));
    const run_result r = run(dir, {"Notes"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(fs::file_size(dir / "notes.asc"), hello_asc);
    EXPECT_FALSE(dir.exists("NOTES.ASC"));
    EXPECT_EQ(fs::file_size(dir / "NOTES.ANS"), hello_ans);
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
        EXPECT_EQ(dir.read("Docs/NOTES.ASC").size(), hello_asc) << stem;
        fs::remove(dir / "Docs/NOTES.ASC");
    }
}

TEST(WineNames, ReservedDeviceNamesAreEmptyAndNeverOpened) {
    for (const std::string stem :
         {"con", "nul", "aux", "prn", "com1", "lpt9", "docs\\con", "conin$", "conout$"}) {
        scratch_dir dir;
        fs::create_directory(dir / "DOCS");
        const run_result r = run(dir, {stem});
        EXPECT_EQ(r.status, 1) << stem << ": " << r.out;
        EXPECT_EQ(r.out, "") << stem;
        EXPECT_TRUE(fs::is_empty(dir.path / "DOCS")) << stem;
        EXPECT_EQ(entries(dir), std::vector<std::string>{"DOCS"}) << stem;
    }
}

} // namespace
} // namespace fanfoldr::e2e
