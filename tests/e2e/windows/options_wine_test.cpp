// fanfoldr.exe's option command line under Wine: the same cases as the Linux binary's where the
// systems agree, and the Windows ways in (the system's split of the command line, UTF-16 names,
// "/?", cmd.exe's redirections and pipes).
#include "e2e/harness.hpp"
#include "e2e/option_cases.hpp"
#include "e2e/windows/held_file.hpp"
#include "support/task_state.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fanfoldr::e2e {
namespace {

using namespace std::chrono_literals;

namespace fs = std::filesystem;

TEST(WineOptions, TheEntryRuleOnTheSystemsSplitOfTheLine) {
    scratch_dir dir;
    dir.write("notes.txt", hello);
    const run_result alone = run(dir, {"--"});
    EXPECT_EQ(alone.status, 1);
    EXPECT_EQ(alone.err, "fanfoldr: missing file operand\n" + try_help);
    // A DOS tail that begins with "--" is options; "/?" alone is --help.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help", "3"}, {"/?"}, {"--hel"}}) {
        const run_result help = run(dir, args);
        EXPECT_EQ(help.status, 0) << args[0];
        EXPECT_NE(help.out.find("Filename[.TXT]"), std::string::npos) << args[0];
        EXPECT_NE(help.out.find("--output-dir=DIR"), std::string::npos) << args[0];
    }
    EXPECT_EQ(run(dir, {"/?", "x"}).status, 64) << "/? with more is a DOS stem: a bad name";
    EXPECT_EQ(entries(dir), std::vector<std::string>{"notes.txt"});
}

TEST(WineOptions, NamesOfAnyLengthAndCharacterAndTheirExtensionCase) {
    struct name_case {
        std::vector<std::string> args;
        std::string source;
        std::string ans;
        std::string asc;
    };
    const std::string unicode = "caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x93\x84";
    const name_case cases[] = {
        {{"--", "my notes.txt"}, "my notes.txt", "my notes.ans", "my notes.asc"},
        {{"--", "NOTES.TXT"}, "NOTES.TXT", "NOTES.ANS", "NOTES.ASC"},
        {{"--", "docs\\notes.txt"}, "docs/notes.txt", "docs/notes.ans", "docs/notes.asc"},
        {{"--", unicode + ".txt"}, unicode + ".txt", unicode + ".ans", unicode + ".asc"},
        {{"--", std::string(120, 'n') + ".text"},
         std::string(120, 'n') + ".text",
         std::string(120, 'n') + ".text.ans",
         std::string(120, 'n') + ".text.asc"},
        {{"--", "Notes.Txt"}, "Notes.Txt", "Notes.ans", "Notes.asc"},
        {{"--", "stdio.h"}, "stdio.h", "stdio.h.ans", "stdio.h.asc"},
        {{"--output-dir=out\\", "docs/README"}, "docs/README", "out/README.ans", "out/README.asc"},
    };
    for (const name_case& c : cases) {
        scratch_dir dir;
        fs::create_directory(dir / "docs");
        fs::create_directory(dir / "out");
        dir.write(c.source, hello);
        const run_result r = run(dir, c.args);
        EXPECT_EQ(r.status, 0) << c.source << ": " << r.err;
        EXPECT_EQ(r.out + r.err, "") << c.source;
        expect_sizes(dir, {{c.ans, hello_option_ans}, {c.asc, hello_asc}});
        EXPECT_FALSE(has_temporary(dir.path) || has_temporary(dir / "out"));
    }
}

TEST(WineOptions, APictureThatIsALinkIsWrittenThrough) {
    scratch_dir dir;
    dir.write("notes.txt", hello);
    fs::create_directory(dir / "kept");
    dir.write("kept/target.ans", "old");
    fs::create_symlink("kept/target.ans", dir / "notes.ans");
    const run_result r = run(dir, {"--", "notes.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir / "notes.ans"));
    expect_sizes(dir, {{"kept/target.ans", hello_option_ans}, {"notes.asc", hello_asc}});
    EXPECT_FALSE(has_temporary(dir.path) || has_temporary(dir / "kept"));
}

// A picture that cannot be replaced is refused before any picture of the file is written, so
// that none of them is new: one that another program holds without letting it be deleted, or
// one with the read-only attribute (for an administrator too).
TEST(WineOptions, APictureThatCannotBeReplacedRefusesTheFileBeforeAnyWrite) {
    scratch_dir dir;
    dir.write("notes.txt", hello);
    dir.write("notes.asc", "held");
    {
        held_file holder(dir, "notes.asc", true);
        ASSERT_TRUE(holder.held());
        const run_result r = run(dir, {"--", "notes.txt"});
        holder.release();
        EXPECT_NE(r.status, 0);
        EXPECT_FALSE(dir.exists("notes.ans"));
        EXPECT_EQ(dir.read("notes.asc"), "held");
        EXPECT_FALSE(has_temporary(dir.path));
    }
    dir.write("notes.ans", "read-only");
    fs::permissions(dir / "notes.ans", fs::perms::owner_read | fs::perms::group_read);
    const run_result r = run(dir, {"--", "notes.txt"});
    EXPECT_EQ(r.status, 75);
    EXPECT_EQ(r.err, "fanfoldr: notes.txt: notes.ans: Path/File access error\n");
    EXPECT_EQ(dir.read("notes.ans"), "read-only");
    EXPECT_EQ(dir.read("notes.asc"), "held");
}

TEST(WineOptions, SeveralFilesAFailureBetweenAndPicturesThatAreTheFile) {
    scratch_dir dir;
    dir.write("a.txt", hello);
    dir.write("c.txt", std::string(80, 'x') + "\r\n");
    dir.write("d.ans", hello);
    dir.write("e.txt", hello);
    fs::create_hard_link(dir / "e.txt", dir / "e.asc");
    const run_result r = run(dir, {"--", "a.txt", "missing.txt", "c.txt", "d.ans", "e.txt"});
    EXPECT_EQ(r.status, 53);
    EXPECT_EQ(r.err, "fanfoldr: missing.txt: File not found\n"
                     "fanfoldr: e.txt: e.asc: Path/File access error\n");
    expect_sizes(
        dir,
        {{"a.asc", hello_asc}, {"c.asc", 81 * 4}, {"d.ans.asc", hello_asc}, {"e.ans", absent}});
    EXPECT_EQ(dir.read("d.ans"), hello);
    EXPECT_EQ(dir.read("e.txt"), hello);
}

// A file size limit kills fanfoldr.exe (Wine leaves SIGXFSZ at its default), and a signal
// ends it where it stands: the system deletes the temporaries as the process's handles close.
TEST(WineOptions, AKilledRunLeavesTheOldPicturesAndNoTemporary) {
    scratch_dir dir;
    dir.write("notes.txt", lines(3000, "some text"));
    dir.write("notes.ans", "old colour");
    dir.write("notes.asc", "old plain");
    const run_result r = run(dir, {"--", "notes.txt"}, {.limits = {{RLIMIT_FSIZE, 64 * 1024}}});
    EXPECT_NE(r.status, 0);
    // Wine's server closes the handles of a killed process a moment later.
    const auto temporaries_gone = [](const fs::path& at) {
        for (int i = 0; i < 2000 && has_temporary(at); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    temporaries_gone(dir.path);
    EXPECT_EQ(dir.read("notes.ans"), "old colour");
    EXPECT_EQ(dir.read("notes.asc"), "old plain");
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"notes.ans", "notes.asc", "notes.txt"}));

    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        scratch_dir fed;
        ASSERT_EQ(::mkfifo((fed / "feed").c_str(), 0600), 0);
        fed.write("feed.ans", "old colour");
        std::vector<std::string> command = launcher();
        command.insert(command.end(), {FANFOLDR_BINARY, "--", "feed"});
        std::vector<char*> argv;
        for (std::string& word : command) argv.push_back(word.data());
        argv.push_back(nullptr);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::setsid();
            if (::chdir(fed.path.c_str()) != 0) ::_exit(120);
            const int null = ::open("/dev/null", O_RDWR);
            for (const int fd : {0, 1, 2}) ::dup2(null, fd);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        // Read and write: the feed never meets a closed reader (Wine may open the FIFO more
        // than once), and the run, never at the end of its input, is killed while it reads.
        const int feed = ::open((fed / "feed").c_str(), O_RDWR);
        ASSERT_GE(feed, 0);
        const std::string some = lines(100, "some text");
        ASSERT_EQ(::write(feed, some.data(), some.size()), static_cast<ssize_t>(some.size()));
        for (int i = 0; i < 2000 && !has_temporary(fed.path); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(has_temporary(fed.path)) << "the run made no temporary";
        // Killed once it waits (in a poll, under Wine) for more of its input: its temporaries
        // are then marked to go with their handles, which they are not in the moment between
        // a creation and that marking.
        EXPECT_TRUE(testing::wait_until_sleeping_in(testing::task_of(pid), SYS_poll, 10s, 200ms))
            << "the run never waited for its input";
        ::kill(pid, signal);
        ::waitpid(pid, nullptr, 0);
        ::close(feed);
        temporaries_gone(fed.path);
        EXPECT_EQ(fed.read("feed.ans"), "old colour");
        EXPECT_EQ(entries(fed), (std::vector<std::string>{"feed", "feed.ans"}));
    }
}

// What cmd.exe runs: --help and --version into a file and through more, and "/?" as well.
TEST(WineOptions, HelpAndVersionThroughCmd) {
    scratch_dir dir;
    std::string exe = "Z:" + std::string(FANFOLDR_BINARY);
    // cmd.exe takes a slash as the start of a switch, so the program's path needs backslashes.
    std::ranges::replace(exe, '/', '\\');
    std::string wine;
    for (const std::string& word : launcher()) wine += "'" + word + "' ";
    // The direct runs supply the text that the same questions must give through cmd.exe.
    const run_result version = run(dir, {"--version"});
    const run_result help = run(dir, {"--help"});
    ASSERT_EQ(help.status, 0);
    // Inside this test the array hides the helper function lines().
    const std::pair<std::string, std::string> lines[] = {
        {exe + " --help > answer.txt", help.out},
        {exe + " --version > answer.txt", version.out},
        {exe + " /? > answer.txt", help.out},
    };
    for (const auto& [line, expected] : lines) {
        // The single quotes keep ">" from the Unix shell, so cmd.exe does the redirection into
        // answer.txt itself; the redirections after them are the shell's.
        const std::string command = "cd '" + dir.path.string() + "' && setsid " + wine +
                                    "cmd /c '" + line + "' >/dev/null 2>&1 </dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << line;
        EXPECT_EQ(dir.read("answer.txt"), expected) << line;
    }
    for (const std::string option : {"--version", "/?"}) {
        // Here the pipe is cmd.exe's, inside the quotes, while piped.txt is filled by the Unix
        // shell with whatever more prints, errors included.
        const std::string command = "cd '" + dir.path.string() + "' && setsid " + wine +
                                    "cmd /c '" + exe + " " + option +
                                    " | more' > piped.txt 2>&1 </dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << option;
        const std::string piped = dir.read("piped.txt");
        EXPECT_NE(piped.find(option == "/?" ? "Filename[.TXT]" : "fanfoldr " FANFOLDR_VERSION),
                  std::string::npos)
            << option << ": " << piped;
    }
}

// The manifest: paths past 260 characters where Windows allows them, and UTF-8 as the code
// page of narrow text, which a message into a file takes when there is no console at all (as
// under a service or a pipe of another program); cmd.exe's redirection writes the bytes as
// they come, CR LF at the end of each line.
TEST(WineOptions, TheManifestGivesLongPathsAndUtf8MessagesWithoutAConsole) {
    scratch_dir dir;
    // An absolute name reads the file itself.
    const std::string exe_bytes = dir.read(FANFOLDR_BINARY);
    for (const char* setting :
         {"<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true"
          "</longPathAware>",
          "<activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">UTF-8"
          "</activeCodePage>",
          "<requestedExecutionLevel level=\"asInvoker\""})
        EXPECT_NE(exe_bytes.find(setting), std::string::npos) << setting;
    std::string exe = "Z:" + std::string(FANFOLDR_BINARY);
    std::ranges::replace(exe, '/', '\\');
    std::string wine;
    for (const std::string& word : launcher()) wine += "'" + word + "' ";
    const std::string command = "cd '" + dir.path.string() + "' && setsid " + wine + "cmd /c '" +
                                exe + " -- caf\xC3\xA9.txt 2> e.txt' >/dev/null 2>&1 </dev/null";
    EXPECT_EQ(std::system(command.c_str()) >> 8, 53);
    EXPECT_EQ(dir.read("e.txt"), "fanfoldr: caf\xC3\xA9.txt: File not found\r\n");
}

// Windows drops the blanks and dots that end a path: the pictures are named for the file it
// opens, and an output directory is judged as the pictures' names have it, a directory part,
// whose blanks stay: the message names the directory. Typed into cmd.exe as well.
TEST(WineOptions, TrailingBlanksAndDotsAsWindowsDropsThem) {
    for (const char* typed : {"b.txt.", "b.txt ", "b.txt. . "}) {
        scratch_dir dir;
        dir.write("b.txt", hello);
        const run_result r = run(dir, {"--", typed});
        EXPECT_EQ(r.status, 0) << typed << r.err;
        EXPECT_EQ(entries(dir), (std::vector<std::string>{"b.ans", "b.asc", "b.txt"})) << typed;
    }
    scratch_dir dir;
    dir.write("b.txt", hello);
    fs::create_directory(dir / "out");
    const run_result r = run(dir, {"--output-dir=out ", "--", "b.txt"});
    EXPECT_EQ(r.status, 76);
    EXPECT_EQ(r.err, "fanfoldr: out : Path not found\n");
    EXPECT_EQ(entries(dir / "out"), std::vector<std::string>{});
    std::string exe = "Z:" + std::string(FANFOLDR_BINARY);
    std::ranges::replace(exe, '/', '\\');
    std::string wine;
    for (const std::string& word : launcher()) wine += "'" + word + "' ";
    // The lines as a user types them, from a batch file: Wine's own quoting of a Linux
    // argument would stand between them and cmd.exe.
    dir.write("typed.bat", "@" + exe + " --output-dir=\"out \" -- b.txt. 2> e.txt\r\n");
    const std::string cmd = "cd '" + dir.path.string() + "' && setsid " + wine + "cmd /c ";
    EXPECT_EQ(std::system((cmd + "typed.bat >/dev/null 2>&1 </dev/null").c_str()) >> 8, 76);
    EXPECT_EQ(dir.read("e.txt"), "fanfoldr: out : Path not found\r\n");
    dir.write("typed.bat", "@" + exe + " --output-dir=out -- b.txt.\r\n");
    EXPECT_EQ(std::system((cmd + "typed.bat >/dev/null 2>&1 </dev/null").c_str()) >> 8, 0);
    EXPECT_EQ(entries(dir / "out"), (std::vector<std::string>{"b.ans", "b.asc"}));
}

} // namespace
} // namespace fanfoldr::e2e
