// The option run's files against a hostile or careless world, in-process on the real system
// calls of a scratch directory: names swapped while the run holds its files, standard output
// that is the source, files of one run that would share pictures, and the rights pictures get.
#include "base/run_error.hpp"
#include "driver/option_run.hpp"
#include "png/png_picture.hpp"
#include "support/fault_files.hpp"
#include "system/posix/platform.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fanfoldr::testing {
namespace {

namespace fs = std::filesystem;

const std::string sample = "First line\nsecond line\n";

struct outcome {
    int status = -1;
    std::string err;
};

// The arguments name files of the scratch directory by their relative names.
outcome run(fault_files& files, std::vector<std::string> args,
            const std::function<void(platform&)>& adjust = {}) {
    platform os;
    os.files = files.seam();
    os.load_library = posix_library_loader(files.calls());
    outcome result;
    os.write_stderr = [&](std::string_view line) { result.err += line; };
    if (adjust) adjust(os);
    bool operands = false;
    for (std::string& arg : args) {
        if (operands && arg != "-") arg = (files / arg).string();
        if (arg.starts_with("--output-dir="))
            arg = "--output-dir=" + (files / arg.substr(13)).string();
        operands = operands || arg == "--";
    }
    result.status = run_option_command(os, args, "9.9", {.input = 64, .output = 64});
    return result;
}

std::vector<std::string> temporaries(const fault_files& files) {
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(files.path))
        if (entry.path().filename().string().starts_with(".fanfoldr-"))
            left.push_back(entry.path().filename().string());
    return left;
}

struct stat status_of(const fault_files& files, const std::string& name) {
    struct stat info {};
    EXPECT_EQ(::lstat((files / name).c_str(), &info), 0) << name;
    return info;
}

// In a forked child, SIGTERM ends the run through the program's own handler: one that an earlier
// test of this process put in stays (the handler goes in once a process), and only a signal that
// is ignored is made to end the child again.
void let_sigterm_end_the_run() {
    struct sigaction now {};
    ::sigaction(SIGTERM, nullptr, &now);
    if (now.sa_handler == SIG_IGN) std::signal(SIGTERM, SIG_DFL);
}

// Runs the option run on a.txt in a forked child whose planned call, where `match` says,
// first does `before` (which raises SIGTERM); the child must end by that signal.
void expect_run_killed(fault_files& files, decltype(fault_plan::match) match,
                       decltype(fault_plan::before) before) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        let_sigterm_end_the_run();
        files.plan.match = std::move(match);
        files.plan.before = std::move(before);
        run(files, {"--quiet", "--", "a.txt"});
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
}

bool has_png() {
    return png_available(posix_library_loader(linux_system_calls()));
}

// The image is drawn from the colour picture's bytes as the run wrote them: another process
// writing into the file under its temporary name changes nothing of the image.
TEST(OptionFiles, TheImageIsDrawnFromTheBytesWrittenNotFromTheFilesName) {
    if (!has_png()) GTEST_SKIP() << "this build has no PNG output";
    std::string reference;
    {
        fault_files files;
        files.write("a.txt", sample);
        ASSERT_EQ(run(files, {"--png", "--", "a.txt"}).status, 0);
        reference = files.read("a.png");
    }
    fault_files files;
    files.write("a.txt", sample);
    files.write("secret", std::string(3000, 'S') + "\r\n");
    files.plan.match = [](const op_record& op) { return op.kind == op_kind::load_library; };
    files.plan.before = [&] {
        for (const auto& entry : fs::directory_iterator(files.path))
            if (entry.path().filename().string().starts_with(".fanfoldr-"))
                std::ofstream(entry.path(), std::ios::trunc) << files.read("secret");
    };
    const outcome r = run(files, {"--png", "--", "a.txt"});
    ASSERT_TRUE(files.fired) << "the run loaded no library";
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(files.read("a.png") == reference) << "the image was drawn from another file";
}

// A temporary's name swapped for a link to another file just before it is put in place: the
// link does not stay in the picture's place, the old picture stays, and the swapped name goes.
TEST(OptionFiles, APutInPlaceTakesOnlyTheFileTheRunMade) {
    fault_files files;
    files.write("a.txt", sample);
    files.write("a.ans", "old colour");
    files.write("a.asc", "old plain");
    files.write("secret", "secret");
    // Between the last look at the temporary and its exchange with the old picture.
    files.plan.match = [](const op_record& op) { return op.kind == op_kind::rename2; };
    // The colour picture, the first to be put in place, alone.
    files.plan.before = [&] {
        for (const auto& entry : fs::directory_iterator(files.path))
            if (entry.path().filename().string().starts_with(".fanfoldr-") &&
                files.read(entry.path().filename().string()).starts_with("\x1b")) {
                fs::remove(entry.path());
                fs::create_symlink(files / "secret", entry.path());
            }
    };
    const outcome r = run(files, {"--", "a.txt"});
    ASSERT_TRUE(files.fired);
    EXPECT_EQ(r.status, err::path_file_access_error);
    EXPECT_FALSE(fs::is_symlink(files / "a.ans"));
    EXPECT_EQ(files.read("a.ans"), "old colour");
    EXPECT_EQ(files.read("a.asc"), "old plain");
    EXPECT_EQ(files.read("secret"), "secret");
    EXPECT_EQ(temporaries(files), std::vector<std::string>{});
}

// A new picture takes its name only while nothing has it: a file that came to the name after the
// pictures were judged stays, and the file's other picture is the old one again.
TEST(OptionFiles, AFileThatCameToANewPicturesNameMeanwhileStays) {
    fault_files files;
    files.write("a.txt", sample);
    files.write("a.ans", "old colour");
    files.plan.match = [](const op_record& op) {
        return op.kind == op_kind::link && op.path.ends_with("a.asc");
    };
    files.plan.before = [&] { files.write("a.asc", "came meanwhile"); };
    const outcome r = run(files, {"--", "a.txt"});
    ASSERT_TRUE(files.fired);
    EXPECT_EQ(r.status, err::path_file_access_error);
    EXPECT_EQ(files.read("a.asc"), "came meanwhile");
    EXPECT_EQ(files.read("a.ans"), "old colour");
    EXPECT_EQ(temporaries(files), std::vector<std::string>{});
}

// Whatever comes to a picture's name between the run's judgement and the picture's placing, a
// file, a link, a directory or a pipe, in place of an old picture or where there was none, is
// neither replaced nor written through: it stays as it came, the run fails at that picture, the
// file's other picture is the old one again, and nothing of the run is left.
struct intruder_row {
    const char* name;
    bool old_picture; // the picture's name held an old picture when the run judged it
    std::function<void(const fault_files&)> come;
    std::function<bool(const fault_files&)> stayed;
};

void PrintTo(const intruder_row& row, std::ostream* out) {
    *out << row.name;
}

class IntruderAtAPicturesName : public ::testing::TestWithParam<intruder_row> {};

TEST_P(IntruderAtAPicturesName, StaysAndFailsThePicture) {
    const intruder_row& row = GetParam();
    // On a file system with files of no name, and on one without, where every picture is
    // written under a temporary's name.
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "files of no name" : "named temporaries");
        fault_files files;
        if (!unnamed) {
            files.real.open = [open = files.real.open](const std::string& path, int flags,
                                                       mode_t mode) {
                if ((flags & O_TMPFILE) == O_TMPFILE) {
                    errno = EOPNOTSUPP;
                    return -1;
                }
                return open(path, flags, mode);
            };
        }
        files.write("a.txt", sample);
        files.write("a.asc", "old plain");
        files.write("victim", "victim");
        if (row.old_picture) files.write("a.ans", "old colour");
        // Just before the colour picture, the first, takes its name: by an exchange with the
        // old one (or with what a temporary finds there), or by a link where there was none.
        const op_kind taking = row.old_picture || !unnamed ? op_kind::rename2 : op_kind::link;
        files.plan.match = [&](const op_record& op) {
            return op.kind == taking && op.path.ends_with("/a.ans");
        };
        files.plan.before = [&] { row.come(files); };
        const outcome r = run(files, {"--", "a.txt"});
        ASSERT_TRUE(files.fired);
        EXPECT_EQ(r.status, err::path_file_access_error);
        EXPECT_EQ(r.err, "fanfoldr: " + (files / "a.txt").string() + ": " +
                             (files / "a.ans").string() + ": Path/File access error\n");
        EXPECT_TRUE(row.stayed(files));
        EXPECT_EQ(files.read("a.asc"), "old plain");
        EXPECT_EQ(files.read("victim"), "victim");
        EXPECT_EQ(temporaries(files), std::vector<std::string>{});
        EXPECT_TRUE(files.open_fds.empty());
    }
}

std::vector<intruder_row> intruder_rows() {
    // Each made apart and renamed to the name, so that it cannot take the number of the file it
    // replaces.
    const auto file = [](const fault_files& f) {
        f.write("came", "came meanwhile");
        fs::rename(f / "came", f / "a.ans");
    };
    const auto file_stayed = [](const fault_files& f) {
        return fs::is_regular_file(fs::symlink_status(f / "a.ans")) &&
               f.read("a.ans") == "came meanwhile";
    };
    const auto link = [](const fault_files& f) {
        fs::create_symlink("victim", f / "came");
        fs::rename(f / "came", f / "a.ans");
    };
    const auto link_stayed = [](const fault_files& f) {
        return fs::is_symlink(f / "a.ans") && fs::read_symlink(f / "a.ans") == "victim";
    };
    const auto directory = [](const fault_files& f) {
        std::error_code ignored;
        fs::remove(f / "a.ans", ignored);
        fs::create_directory(f / "a.ans");
        f.write("a.ans/inside", "inside");
    };
    const auto directory_stayed = [](const fault_files& f) {
        return fs::is_directory(fs::symlink_status(f / "a.ans")) &&
               f.read("a.ans/inside") == "inside";
    };
    const auto pipe = [](const fault_files& f) {
        ::mkfifo((f / "came").c_str(), 0644);
        fs::rename(f / "came", f / "a.ans");
    };
    const auto pipe_stayed = [](const fault_files& f) {
        return fs::is_fifo(fs::symlink_status(f / "a.ans"));
    };
    return {{"FileForTheOld", true, file, file_stayed},
            {"LinkForTheOld", true, link, link_stayed},
            {"DirectoryForTheOld", true, directory, directory_stayed},
            {"PipeForTheOld", true, pipe, pipe_stayed},
            {"FileWhereNoneWas", false, file, file_stayed},
            {"LinkWhereNoneWas", false, link, link_stayed},
            {"DirectoryWhereNoneWas", false, directory, directory_stayed},
            {"PipeWhereNoneWas", false, pipe, pipe_stayed}};
}

INSTANTIATE_TEST_SUITE_P(Kinds, IntruderAtAPicturesName, ::testing::ValuesIn(intruder_rows()),
                         [](const auto& info) { return std::string(info.param.name); });

// Standard output that is the source would be read back as it grows: refused before a byte of
// the source is read.
TEST(OptionFiles, StandardOutputIntoItsOwnSourceIsRefusedBeforeAnyRead) {
    fault_files files;
    files.write("s.txt", std::string(1000, 'x') + "\n" + sample);
    const int appended = ::open((files / "s.txt").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(appended, 0);
    // Bounded, should the run go on reading what it writes.
    std::size_t written = 0;
    files.plan.match = [&](const op_record& op) {
        if (op.kind == op_kind::write) written += op.size;
        return written > 100000;
    };
    files.plan.error = ENOSPC;
    const outcome r = run(files, {"--stdout=asc", "--", "s.txt"}, [&](platform& os) {
        os.files.standard_output = [&] { return file_handle{appended}; };
    });
    ::close(appended);
    EXPECT_EQ(r.status, err::path_file_access_error);
    EXPECT_EQ(r.err, "fanfoldr: " + (files / "s.txt").string() + ": Path/File access error\n");
    EXPECT_EQ(files.read("s.txt"), std::string(1000, 'x') + "\n" + sample);
    for (const op_record& op : files.log) EXPECT_NE(op.kind, op_kind::read) << op.path;
}

// Two files of one run whose pictures would be one file, or a picture that would be a file of
// the run: that file is not converted, and the run goes on with the others.
TEST(OptionFiles, FilesOfOneRunNeverShareOrOverwriteEachOthersPictures) {
    {
        fault_files files;
        fs::create_directories(files / "a");
        fs::create_directories(files / "b");
        fs::create_directories(files / "out");
        files.write("a/x.txt", "from a\n");
        files.write("b/x.txt", "from b\n");
        files.write("c.txt", sample);
        const outcome r = run(files, {"--output-dir=out", "--", "a/x.txt", "b/x.txt", "c.txt"});
        EXPECT_EQ(r.status, err::file_already_exists);
        EXPECT_EQ(r.err, "fanfoldr: " + (files / "b/x.txt").string() + ": " +
                             (files / "out/x.ans").string() + ": File already exists\n");
        EXPECT_NE(files.read("out/x.asc").find("from a"), std::string::npos);
        EXPECT_TRUE(files.exists("out/c.asc"));
    }
    for (const auto& order :
         {std::vector<std::string>{"a.txt", "a.ans"}, std::vector<std::string>{"a.ans", "a.txt"}}) {
        SCOPED_TRACE(order.front());
        fault_files files;
        files.write("a.txt", sample);
        files.write("a.ans", "the user's own\n");
        std::vector<std::string> args{"--quiet", "--", order[0], order[1]};
        const outcome r = run(files, args);
        EXPECT_EQ(r.status, err::file_already_exists);
        EXPECT_EQ(r.err, "fanfoldr: " + (files / "a.txt").string() + ": " +
                             (files / "a.ans").string() + ": File already exists\n");
        EXPECT_EQ(files.read("a.ans"), "the user's own\n");
        EXPECT_FALSE(files.exists("a.asc"));
        EXPECT_TRUE(files.exists("a.ans.asc")) << "the other file is converted";
    }
}

// A picture without any write permission is read-only for root too; a replaced one keeps its
// permissions, owner and group; a new one is as private as its source.
TEST(OptionFiles, PicturesKeepTheirRightsAndNewOnesTakeTheSources) {
    {
        fault_files files;
        files.write("a.txt", sample);
        files.write("a.ans", "read-only");
        ::chmod((files / "a.ans").c_str(), 0444);
        const outcome r = run(files, {"--", "a.txt"});
        EXPECT_EQ(r.status, err::path_file_access_error);
        EXPECT_EQ(files.read("a.ans"), "read-only");
        EXPECT_FALSE(files.exists("a.asc"));
        EXPECT_EQ(temporaries(files), std::vector<std::string>{});
    }
    {
        fault_files files;
        files.write("a.txt", sample);
        files.write("a.ans", "old");
        ::chmod((files / "a.ans").c_str(), 0640);
        const bool root = ::geteuid() == 0;
        if (root) {
            ASSERT_EQ(::chown((files / "a.ans").c_str(), 1234, 4321), 0);
        }
        ::chmod((files / "a.txt").c_str(), 0600);
        const mode_t mask = ::umask(0022);
        const outcome r = run(files, {"--", "a.txt"});
        ::umask(mask);
        EXPECT_EQ(r.status, 0) << r.err;
        const struct stat ans = status_of(files, "a.ans");
        EXPECT_EQ(ans.st_mode & 07777, 0640u);
        if (root) {
            EXPECT_EQ(ans.st_uid, 1234u);
            EXPECT_EQ(ans.st_gid, 4321u);
        }
        EXPECT_EQ(status_of(files, "a.asc").st_mode & 07777, 0600u) << "as private as the source";
    }
}

// A fatal signal while a file's pictures take their places: those in place already give way to
// the old ones again, so that the pictures are all old, and nothing else is left.
TEST(OptionFiles, ASignalWhileThePicturesTakeTheirPlacesLeavesThemAllOld) {
    fault_files files;
    files.write("a.txt", sample);
    files.write("a.ans", "old colour");
    files.write("a.asc", "old plain");
    int exchanges = 0;
    expect_run_killed(
        files, [&](const op_record& op) { return op.kind == op_kind::rename2 && ++exchanges == 2; },
        [] { ::raise(SIGTERM); });
    EXPECT_EQ(files.read("a.ans"), "old colour");
    EXPECT_EQ(files.read("a.asc"), "old plain");
    EXPECT_EQ(temporaries(files), std::vector<std::string>{});
}

// A picture that was not there before leaves again: the file's pictures are all old, one of
// them none.
TEST(OptionFiles, ASignalAfterANewPictureTookItsPlaceRemovesIt) {
    fault_files files;
    files.write("a.txt", sample);
    files.write("a.asc", "old plain");
    // a.ans is linked in from its open file; a.asc's exchange comes after it.
    expect_run_killed(
        files, [&](const op_record& op) { return op.kind == op_kind::rename2; },
        [] { ::raise(SIGTERM); });
    EXPECT_FALSE(files.exists("a.ans"));
    EXPECT_EQ(files.read("a.asc"), "old plain");
    EXPECT_EQ(temporaries(files), std::vector<std::string>{});
}

// Two new pictures: a signal after the first has taken its name, before the second, leaves
// neither.
TEST(OptionFiles, ASignalBetweenTwoNewPicturesTakingTheirNamesLeavesNeither) {
    fault_files files;
    files.write("a.txt", sample);
    expect_run_killed(
        files,
        [](const op_record& op) { return op.kind == op_kind::link && op.path.ends_with("a.asc"); },
        [] { ::raise(SIGTERM); });
    EXPECT_FALSE(files.exists("a.ans"));
    EXPECT_FALSE(files.exists("a.asc"));
    EXPECT_EQ(temporaries(files), std::vector<std::string>{});
}

// A signal just before a new picture takes its name, which a file has taken meanwhile: that
// file stays, and the picture already in place leaves.
TEST(OptionFiles, ASignalBeforeANewPictureTakesANameTakenMeanwhileLeavesThatFile) {
    fault_files files;
    files.write("a.txt", sample);
    expect_run_killed(
        files,
        [](const op_record& op) { return op.kind == op_kind::link && op.path.ends_with("a.asc"); },
        [&] {
            files.write("a.asc", "came meanwhile");
            ::raise(SIGTERM);
        });
    EXPECT_FALSE(files.exists("a.ans"));
    EXPECT_EQ(files.read("a.asc"), "came meanwhile");
    EXPECT_EQ(temporaries(files), std::vector<std::string>{});
}

// The pictures are written unnamed and take a name only when complete: while one is written,
// no temporary is in the directory for a killed run to leave behind.
TEST(OptionFiles, APictureBeingWrittenHasNoNameYet) {
    fault_files files;
    files.write("a.txt", std::string(5000, 'x') + "\n");
    std::vector<std::string> seen;
    bool looked = false;
    files.plan.match = [](const op_record& op) { return op.kind == op_kind::write; };
    files.plan.before = [&] {
        looked = true;
        seen = temporaries(files);
    };
    EXPECT_EQ(run(files, {"--quiet", "--", "a.txt"}).status, 0);
    ASSERT_TRUE(looked);
    EXPECT_EQ(seen, std::vector<std::string>{});
}

} // namespace
} // namespace fanfoldr::testing
