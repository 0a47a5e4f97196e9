// The option command line: its usage errors, names, standard streams and the replacement of
// pictures, on the real file system.
#include "e2e/harness.hpp"
#include "e2e/option_cases.hpp"
#include "support/picture_sizes.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fanfoldr::e2e {
namespace {

namespace fs = std::filesystem;

TEST(OptionNames,
     ATxtExtensionReplacedInItsCaseAnyOtherNameKeptBesideTheFileOrInTheOutputDirectory) {
    struct name_case {
        std::vector<std::string> args;
        std::string source;
        std::string ans;
        std::string asc;
    };
    const name_case cases[] = {
        {{"--", "NOTES.TXT"}, "NOTES.TXT", "NOTES.ANS", "NOTES.ASC"},
        {{"--", "docs/notes.txt"}, "docs/notes.txt", "docs/notes.ans", "docs/notes.asc"},
        {{"--", "README"}, "README", "README.ans", "README.asc"},
        {{"--", "a long name.tar.Gz"},
         "a long name.tar.Gz",
         "a long name.tar.Gz.ans",
         "a long name.tar.Gz.asc"},
        {{"--", "docs/.bashrc"}, "docs/.bashrc", "docs/.bashrc.ans", "docs/.bashrc.asc"},
        {{"--output-dir", "out", "docs/NOTES.TXT"},
         "docs/NOTES.TXT",
         "out/NOTES.ANS",
         "out/NOTES.ASC"},
        {{"--output-dir=out/", "--", "README"}, "README", "out/README.ans", "out/README.asc"},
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
        EXPECT_EQ(dir.read(c.source), hello);
    }
    // A long path of long names, as no DOS name could be.
    scratch_dir dir;
    const std::string deep = std::string(200, 'd') + "/" + std::string(200, 'e');
    fs::create_directories(dir / deep);
    dir.write(deep + "/" + std::string(200, 'n') + ".text", hello);
    EXPECT_EQ(run(dir, {"--", deep + "/" + std::string(200, 'n') + ".text"}).status, 0);
    expect_sizes(dir, {{deep + "/" + std::string(200, 'n') + ".text.asc", hello_asc}});
}

TEST(OptionNames, AMissingOutputDirectoryIsReportedBeforeAnything) {
    scratch_dir dir;
    dir.write("notes.txt", hello);
    dir.write("plain", "");
    for (const char* out : {"none", "plain"}) {
        const run_result r = run(dir, {"--output-dir", out, "notes.txt"});
        EXPECT_EQ(r.status, 76) << out;
        EXPECT_EQ(r.err, std::string("fanfoldr: ") + out + ": Path not found\n");
    }
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"notes.txt", "plain"}));
}

// A picture that cannot be written is the write's run error.
TEST(OptionStdout, APictureThatCannotBeWrittenIsTheWritesRunError) {
    scratch_dir dir;
    dir.write("notes.txt", hello);
    const run_result full = run(dir, {"--stdout=asc", "notes.txt"}, {.stdout_to = "/dev/full"});
    EXPECT_EQ(full.status, 61);
    EXPECT_EQ(full.err, "fanfoldr: notes.txt: Disk full\n");
}

TEST(OptionFiles, EachInTurnAFailureReportedAndTheFirstFailureIsTheStatus) {
    scratch_dir dir;
    dir.write("a.txt", hello);
    dir.write("c.txt", std::string(80, 'x') + "\r\n" + std::string(75, 'y') + "\r\n");
    fs::create_directory(dir / "d.txt");
    const run_result r =
        run(dir, {"--truncate", "a.txt", "missing.txt", "c.txt", "d.txt", "gone/e"});
    EXPECT_EQ(r.status, 53);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "fanfoldr: missing.txt: File not found\n"
                     "fanfoldr: c.txt: 2 lines were truncated\n"
                     "fanfoldr: d.txt: Path/File access error\n"
                     "fanfoldr: gone/e: File not found\n");
    expect_sizes(dir, {{"a.asc", hello_asc}, {"c.asc", 81 * 4}, {"d.asc", absent}});
    EXPECT_FALSE(has_temporary(dir.path));
    // Quiet: the count goes, the failures stay.
    const run_result quiet = run(dir, {"--quiet", "c.txt", "--truncate"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
    const run_result one = run(dir, {"--column=7", "--truncate", "c.txt"});
    EXPECT_EQ(one.err, "fanfoldr: c.txt: 1 line was truncated\n");
}

// A name that could set the terminal's title or split a line reaches standard error escaped as
// a shell would read it back; what the terminal would act on never goes out raw.
TEST(OptionFiles, NamesWithControlBytesOrNoTextAreQuotedInMessages) {
    scratch_dir dir;
    const std::string title = "x\x1B]0;pwned\a.txt";
    const std::string split = "two\nlines.txt";
    const std::string latin1 = "caf\xE9.txt";
    dir.write(split, std::string(80, 'x') + "\n");
    dir.write(latin1, hello);
    const run_result r = run(dir, {"--truncate", "--", title, split, latin1, "--\x1B[2J"});
    EXPECT_EQ(r.status, 53);
    EXPECT_EQ(r.err, "fanfoldr: 'x'$'\\033'']0;pwned'$'\\a''.txt': File not found\n"
                     "fanfoldr: 'two'$'\\n''lines.txt': 1 line was truncated\n"
                     "fanfoldr: '--'$'\\033''[2J': File not found\n");
    EXPECT_EQ(dir.read("caf\xE9.asc").size(), hello_asc);
    const run_result option = run(dir, {"--\x9B"
                                        "31m",
                                        "a.txt"});
    EXPECT_EQ(option.status, 1);
    EXPECT_EQ(option.err, "fanfoldr: unrecognized option '--'$'\\233''31m'\n" + try_help);
}

// The picture would be FILE itself, or the other picture: refused before anything is written,
// and the message names the picture.
TEST(OptionReplace, APictureThatIsTheFileOrTheOtherPictureIsRefused) {
    struct overlap_case {
        const char* name;
        std::string file;
        std::function<void(const scratch_dir&)> set;
        std::string picture;
    };
    const overlap_case cases[] = {
        {"SymlinkToFile", "notes.txt",
         [](const scratch_dir& d) { fs::create_symlink("notes.txt", d / "notes.asc"); },
         "notes.asc"},
        {"HardLinkToFile", "notes.txt",
         [](const scratch_dir& d) { fs::create_hard_link(d / "notes.txt", d / "notes.ans"); },
         "notes.ans"},
        {"PicturesHardLinked", "notes.txt",
         [](const scratch_dir& d) {
             d.write("notes.ans", "old");
             fs::create_hard_link(d / "notes.ans", d / "notes.asc");
         },
         "notes.asc"},
        {"PictureLinksToTheOtherNotYetMade", "notes.txt",
         [](const scratch_dir& d) { fs::create_symlink("notes.ans", d / "notes.asc"); },
         "notes.asc"},
        {"PictureLinksByItsFullNameToTheOtherNotYetMade", "notes.txt",
         [](const scratch_dir& d) { fs::create_symlink(d / "notes.ans", d / "notes.asc"); },
         "notes.asc"},
    };
    for (const overlap_case& c : cases) {
        SCOPED_TRACE(c.name);
        scratch_dir dir;
        dir.write(c.file, hello);
        c.set(dir);
        const std::vector<std::string> before = entries(dir);
        const run_result r = run(dir, {"--", c.file});
        EXPECT_EQ(r.status, 75);
        EXPECT_EQ(r.err, "fanfoldr: " + c.file + ": " + c.picture + ": Path/File access error\n");
        EXPECT_EQ(dir.read(c.file), hello);
        EXPECT_EQ(entries(dir), before);
    }
}

// A FILE of the run not there yet is no picture of another, however either is spelled: by its
// name in the working directory, by its full name, or through the directory's own name.
TEST(OptionNames, AFileOfTheRunIsNoPictureUnderAnySpelling) {
    scratch_dir dir;
    dir.write("n.txt", hello);
    const std::string here = dir.path.filename().string();
    for (const std::string& picture :
         std::vector<std::string>{(dir / "n.asc").string(), "./n.asc", "../" + here + "/n.asc"}) {
        SCOPED_TRACE(picture);
        const run_result r = run(dir, {"--quiet", "--", "n.txt", picture});
        EXPECT_NE(r.err.find("fanfoldr: n.txt: n.asc: File already exists\n"), std::string::npos)
            << r.err;
        EXPECT_FALSE(dir.exists("n.asc"));
        EXPECT_FALSE(dir.exists("n.ans"));
    }
}

TEST(OptionReplace, AReplacedPictureKeepsItsModeAndALinkIsWrittenThrough) {
    scratch_dir dir;
    dir.write("notes.txt", hello);
    fs::create_directory(dir / "kept");
    dir.write("kept/target.ans", "old");
    fs::create_symlink("kept/target.ans", dir / "notes.ans");
    dir.write("notes.asc", "old");
    fs::permissions(dir / "notes.asc",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_EQ(run(dir, {"--", "notes.txt"}).status, 0);
    EXPECT_TRUE(fs::is_symlink(dir / "notes.ans"));
    expect_sizes(dir, {{"kept/target.ans", hello_option_ans}, {"notes.asc", hello_asc}});
    EXPECT_EQ(fs::status(dir / "notes.asc").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_FALSE(has_temporary(dir.path) || has_temporary(dir / "kept"));
    // A new picture has the mode any new file gets.
    fs::remove(dir / "notes.asc");
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ASSERT_EQ(run(dir, {"--", "notes.txt"}).status, 0);
    EXPECT_EQ(static_cast<mode_t>(fs::status(dir / "notes.asc").permissions()), 0666 & ~mask);
}

// Links are followed as far as the system follows them: six of them, more than a fixed limit
// of four would allow, lead to the picture replaced, and every link stays.
TEST(OptionReplace, AChainOfLinksIsFollowedToThePicture) {
    scratch_dir dir;
    dir.write("notes.txt", hello);
    dir.write("real.ans", "old");
    std::string to = "real.ans";
    for (int i = 1; i <= 6; ++i) {
        const std::string link = "link" + std::to_string(i);
        fs::create_symlink(to, dir / link);
        to = link;
    }
    fs::rename(dir / "link6", dir / "notes.ans");
    const run_result r = run(dir, {"--", "notes.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char* link : {"notes.ans", "link5", "link4", "link3", "link2", "link1"})
        EXPECT_TRUE(fs::is_symlink(dir / link)) << link;
    EXPECT_EQ(dir.read("real.ans").size(), hello_option_ans);
    EXPECT_FALSE(has_temporary(dir.path));
}

// When the failures differ, the status is the first one's, not the last one's.
TEST(OptionFiles, TheFirstOfDifferentFailuresIsTheStatus) {
    scratch_dir dir;
    dir.write("d.txt", hello);
    fs::create_directory(dir / "d.ans");
    const run_result r = run(dir, {"--", "missing.txt", "d.txt"});
    EXPECT_EQ(r.status, 53);
    EXPECT_NE(r.err.find("d.txt"), std::string::npos) << r.err;
    const run_result other = run(dir, {"--", "d.txt", "missing.txt"});
    EXPECT_EQ(other.status, 75);
}

TEST(OptionReplace, AFullDiskLeavesTheOldPicturesAndNoTemporary) {
    scratch_dir dir;
    dir.write("notes.txt", lines(2000, "some text"));
    dir.write("notes.ans", "old colour");
    dir.write("notes.asc", "old plain");
    const run_result r = run(dir, {"--", "notes.txt"}, {.limits = {{RLIMIT_FSIZE, 64 * 1024}}});
    EXPECT_EQ(r.status, 61);
    EXPECT_EQ(r.err, "fanfoldr: notes.txt: notes.ans: Disk full\n");
    EXPECT_EQ(dir.read("notes.ans"), "old colour");
    EXPECT_EQ(dir.read("notes.asc"), "old plain");
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"notes.ans", "notes.asc", "notes.txt"}));
}

// A picture whose name leads to a pipe or a device is written into, and the pipe stays a pipe:
// replacing it would put a plain file in its place (in /dev, for a link to /dev/null). A
// directory under a picture's name is found before any picture is written.
TEST(OptionReplace, APipeIsWrittenIntoAndADirectoryRefusesTheRun) {
    scratch_dir dir;
    dir.write("notes.txt", hello);
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    fs::create_symlink("pipe", dir / "notes.ans");
    // Held open for writing by the test too, so the reader ends whatever the run does.
    const int keeper = ::open((dir / "pipe").c_str(), O_RDWR);
    ASSERT_GE(keeper, 0);
    // The reader is there before the run opens the pipe, which does not wait for one.
    const int fd = ::open((dir / "pipe").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    std::string piped;
    std::thread reader([&] {
        char buffer[4096];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            piped.append(buffer, static_cast<std::size_t>(n));
        ::close(fd);
    });
    const run_result r = run(dir, {"--", "notes.txt"});
    ::close(keeper);
    reader.join();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_fifo(dir / "pipe"));
    EXPECT_EQ(piped.size(), testing::hello_option_pictures.ans);
    EXPECT_EQ(dir.read("notes.asc").size(), testing::hello_pictures.asc);

    scratch_dir other;
    other.write("notes.txt", hello);
    other.write("notes.ans", "old colour");
    fs::create_directory(other / "notes.html");
    const run_result refused = run(other, {"--html", "--", "notes.txt"});
    EXPECT_EQ(refused.status, 75);
    EXPECT_EQ(other.read("notes.ans"), "old colour");
    EXPECT_FALSE(fs::exists(other / "notes.asc"));
}

// In a sticky directory another user's picture cannot be renamed over: the file is refused
// before any picture is written, so that none of its pictures is new.
TEST(OptionReplace, AnotherUsersPictureInAStickyDirectoryRefusesTheFileBeforeAnyWrite) {
    scratch_dir dir;
    fs::create_directory(dir / "shared");
    dir.write("shared/notes.txt", hello);
    dir.write("shared/notes.asc", "someone else's");
    fs::permissions(dir / "shared", fs::perms::all | fs::perms::sticky_bit);
    fs::permissions(dir / "shared/notes.asc", fs::perms::all);
    fs::permissions(dir.path, fs::perms::all);
    const run_result r = run(dir, {"--", "shared/notes.txt"}, {.unprivileged = true});
    EXPECT_EQ(r.status, 75) << r.err;
    EXPECT_FALSE(dir.exists("shared/notes.ans"));
    EXPECT_EQ(dir.read("shared/notes.asc"), "someone else's");
    EXPECT_FALSE(has_temporary(dir / "shared"));
}

TEST(OptionReplace, AReadOnlyDirectoryRefusesThePictures) {
    scratch_dir dir;
    fs::create_directory(dir / "ro");
    dir.write("ro/notes.txt", hello);
    dir.write("ro/notes.ans", "old");
    fs::permissions(dir / "ro", fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
    fs::permissions(dir / "ro/notes.ans", fs::perms::all);
    fs::permissions(dir.path, fs::perms::all);
    const run_result r = run(dir, {"--", "ro/notes.txt"}, {.unprivileged = true});
    EXPECT_EQ(r.status, 75);
    EXPECT_EQ(r.err, "fanfoldr: ro/notes.txt: ro/notes.ans: Path/File access error\n");
    EXPECT_EQ(dir.read("ro/notes.ans"), "old");
    EXPECT_FALSE(dir.exists("ro/notes.asc"));
}

// A reader that goes away ends the run as it ends any filter: by SIGPIPE, quietly, with the
// temporaries of the other pictures removed.
TEST(OptionStdout, AReaderThatClosesThePipeEndsTheRunBySigpipe) {
    scratch_dir dir;
    dir.write("big.txt", lines(20000, "some text"));
    const run_result piped = run(dir, {"--stdout=asc", "--", "big.txt"}, {.closed_pipe = true});
    EXPECT_EQ(piped.status, 128 + SIGPIPE);
    EXPECT_EQ(piped.err, "");
    // A picture that is a named pipe, its reader gone after ten bytes.
    ASSERT_EQ(::mkfifo((dir / "big.ans").c_str(), 0600), 0);
    // Open before the run, which opens a FIFO without waiting for a reader.
    const int fifo_end = ::open((dir / "big.ans").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fifo_end, 0);
    std::thread reader([fifo = fifo_end] {
        pollfd ready{fifo, POLLIN, 0};
        char some[10];
        if (::poll(&ready, 1, 30000) == 1) (void)!::read(fifo, some, sizeof some);
        ::close(fifo);
    });
    const run_result fifo = run(dir, {"--", "big.txt"});
    reader.join();
    EXPECT_EQ(fifo.status, 128 + SIGPIPE);
    EXPECT_EQ(fifo.err, "");
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"big.ans", "big.txt"}));
}

// Whether the run holds a picture open in the directory: a file of it other than the source.
bool writes_a_picture(pid_t pid, const fs::path& directory, const fs::path& source) {
    std::error_code error;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const fs::path target = fs::read_symlink(fd.path(), error);
        if (!error && target.parent_path() == directory && target != source) return true;
    }
    return false;
}

// A signal while the source is still coming: the old pictures stay, no temporary is left, and
// the process dies of the signal. The handler removes what has a name; the pictures being
// written have none, so that even SIGKILL leaves nothing.
TEST(OptionReplace, ASignalMidRunLeavesTheOldPicturesAndNoTemporary) {
    std::vector<int> signals = {SIGTERM, SIGINT, SIGHUP, SIGABRT, SIGKILL};
    // Valgrind and the sanitizers take the signals of a fault for their own.
#if !defined(__SANITIZE_ADDRESS__)
    if (!valgrind_logs()) signals.insert(signals.end(), {SIGSEGV, SIGBUS});
#endif
    for (const int signal : signals) {
        SCOPED_TRACE(signal);
        scratch_dir dir;
        ASSERT_EQ(::mkfifo((dir / "feed").c_str(), 0600), 0);
        dir.write("feed.ans", "old colour");
        dir.write("feed.asc", "old plain");
        const std::vector<std::string> command = program_command();
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::setsid();
            // No core of SIGSEGV or SIGBUS in the directory.
            const rlimit no_core{0, 0};
            ::setrlimit(RLIMIT_CORE, &no_core);
            if (::chdir(dir.path.c_str()) != 0) ::_exit(120);
            const int null = ::open("/dev/null", O_RDWR);
            for (const int fd : {0, 1, 2}) ::dup2(null, fd);
            std::vector<std::string> words = command;
            words.insert(words.end(), {"--", "feed"});
            std::vector<char*> argv;
            for (auto& word : words) argv.push_back(word.data());
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        const int feed = ::open((dir / "feed").c_str(), O_WRONLY);
        ASSERT_GE(feed, 0);
        const std::string some = lines(100, "some text");
        ASSERT_EQ(::write(feed, some.data(), some.size()), static_cast<ssize_t>(some.size()));
        const fs::path real_dir = fs::canonical(dir.path);
        for (int i = 0; i < 2000 && !writes_a_picture(pid, real_dir, real_dir / "feed"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(writes_a_picture(pid, real_dir, real_dir / "feed")) << "no picture begun";
        ::kill(pid, signal);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(feed);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ(dir.read("feed.ans"), "old colour");
        EXPECT_EQ(dir.read("feed.asc"), "old plain");
        EXPECT_EQ(entries(dir), (std::vector<std::string>{"feed", "feed.ans", "feed.asc"}));
    }
}

// A named FIFO is read to its end like any file: its open waits for the writer that comes later.
TEST(OptionReading, ANamedPipeWaitsForItsWriter) {
    scratch_dir dir;
    ASSERT_EQ(::mkfifo((dir / "feed").c_str(), 0600), 0);
    std::thread writer([&] {
        // The writer comes once the run waits in its open, which a writer that would not
        // block sees: before there is a reader its open fails.
        int fd = -1;
        for (int i = 0; i < 5000 && fd < 0; ++i) {
            fd = ::open((dir / "feed").c_str(), O_WRONLY | O_NONBLOCK);
            if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (fd < 0) return;
        const std::string text = "one\ntwo\n";
        if (::write(fd, text.data(), text.size()) < 0) {}
        ::close(fd);
    });
    const run_result r = run(dir, {"--stdout=asc", "--", "feed"});
    writer.join();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(text_lines(r.out), (std::vector<std::string>{"one", "two"}));
}

// A name the system refuses is a bad file name, not a device's failure.
TEST(OptionReading, ANameTooLongForTheSystemIsABadFileName) {
    scratch_dir dir;
    const std::string name(300, 'n');
    const run_result source = run(dir, {"--", name + ".txt"});
    EXPECT_EQ(source.status, 64);
    EXPECT_EQ(source.err, "fanfoldr: " + name + ".txt: Bad file name\n");
    dir.write("notes.txt", hello);
    const run_result output = run(dir, {"--output-dir=" + name, "--", "notes.txt"});
    EXPECT_EQ(output.status, 64);
    EXPECT_EQ(entries(dir), std::vector<std::string>{"notes.txt"});
}

// A standard stream closed at the start is held by /dev/null, but what the run reads or writes
// through it fails as it would have on the closed stream, instead of an empty read or a picture
// written into /dev/null with status 0.
TEST(OptionStdout, AStreamClosedAtTheStartFailsAsTheClosedStream) {
    if (valgrind_logs()) GTEST_SKIP() << "valgrind's log takes the number of a closed stream";
    struct closed_case {
        std::vector<std::string> args;
        int stream;
        const char* err;
    };
    const closed_case cases[] = {
        {{"--stdout=ans", "notes.txt"}, 1, "fanfoldr: notes.txt: Device I/O error\n"},
        {{"--stdout=asc", "-"}, 0, "fanfoldr: -: Device I/O error\n"},
    };
    for (const closed_case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        scratch_dir dir;
        dir.write("notes.txt", hello);
        const run_result r = run(dir, c.args, {.closed = {c.stream}});
        EXPECT_EQ(r.status, 57);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(entries(dir), std::vector<std::string>{"notes.txt"});
    }
    // Files named as files need no standard stream.
    scratch_dir dir;
    dir.write("notes.txt", hello);
    EXPECT_EQ(run(dir, {"--quiet", "--", "notes.txt"}, {.closed = {0, 1}}).status, 0);
}

// A line longer than the command tail could read wraps, or with --truncate is cut and counted,
// as any other.
TEST(OptionReading, AnyLengthOfLineWrapsOrIsCutAndCounted) {
    scratch_dir dir;
    dir.write("long.txt", std::string(100000, 'x') + "\nshort\n");
    const run_result r = run(dir, {"--page-length=0", "--", "long.txt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    std::vector<std::string> wrapped(100000 / 69, std::string(69, 'x'));
    wrapped.push_back(std::string(100000 % 69, 'x'));
    wrapped.push_back("short");
    EXPECT_EQ(text_lines(dir.read("long.asc")), wrapped);
    const run_result cut = run(dir, {"--truncate", "long.txt"});
    EXPECT_EQ(cut.status, 0);
    EXPECT_EQ(cut.err, "fanfoldr: long.txt: 1 line was truncated\n");
    EXPECT_EQ(text_lines(dir.read("long.asc")),
              (std::vector<std::string>{std::string(69, 'x'), "short"}));
    // The command tail's reading keeps its limit and its error.
    const run_result dos = run(dir, {"--dos-text", "long.txt"});
    EXPECT_EQ(dos.status, 5);
    EXPECT_EQ(dos.err, "fanfoldr: long.txt: Illegal function call\n");
}

} // namespace
} // namespace fanfoldr::e2e
