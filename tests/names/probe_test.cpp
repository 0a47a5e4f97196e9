#include "names/probe.hpp"

#include "base/run_error.hpp"
#include "support/fault_files.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fanfoldr {
namespace {

// A scratch directory as the working directory, with every system call logged and any one
// failable. The tests run as root, whom file modes do not stop: a file that cannot be opened
// is played by the seam, or the probe runs as user nobody.
class SourceProbe : public ::testing::Test {
  protected:
    std::string at(const std::string& relative) const { return dir + "/" + relative; }
    void make_file(const std::string& relative, std::string_view content) {
        std::ofstream(at(relative), std::ios::binary) << content;
        // An old time, so that any touch would show.
        const timespec times[2] = {{1000000, 0}, {1000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, at(relative).c_str(), times, 0), 0);
    }
    struct stat info_of(const std::string& relative) const {
        struct stat info {};
        EXPECT_EQ(::stat(at(relative).c_str(), &info), 0) << relative;
        return info;
    }
    static void expect_untouched(const struct stat& before, const struct stat& after) {
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_size, before.st_size);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_nlink, before.st_nlink);
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
        EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
    }
    std::vector<int> opened_flags() const {
        std::vector<int> flags;
        for (const testing::op_record& op : calls.log)
            if (op.kind == testing::op_kind::open) flags.push_back(op.flags);
        return flags;
    }
    std::size_t open_fds() const { return calls.open_fds.size(); }

    // The probe's answer; the path it found is kept in judged.
    bool probe(const std::string& name) {
        const std::optional<std::string> path = find_source(files, name);
        judged = path.value_or("");
        return path.has_value();
    }
    int error_of(const std::string& name) {
        try {
            probe(name);
        } catch (const run_error& e) {
            return e.number();
        }
        return 0;
    }
    // The probe in a child that runs as user nobody, for whom file modes count: 1 for yes, 0
    // for no, else the run error number.
    int probe_as_nobody(const std::string& name) {
        ::chmod(dir.c_str(), 0755);
        const pid_t child = ::fork();
        if (child < 0) return -1;
        if (child == 0) {
            if (::getuid() == 0 &&
                (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                 ::setresuid(65534, 65534, 65534) != 0))
                ::_exit(255);
            try {
                ::_exit(probe(name) ? 1 : 0);
            } catch (const run_error& e) {
                ::_exit(e.number());
            }
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::size_t entries() const {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir),
                                                      std::filesystem::directory_iterator()));
    }

    testing::fault_files calls;
    const std::string dir = calls.path.string();
    const file_system files = calls.seam();
    std::string judged; // the path the probe found
};

TEST_F(SourceProbe, MissingFileIsNoAndNothingIsCreated) {
    EXPECT_FALSE(probe("NOTES.TXT"));
    EXPECT_EQ(entries(), 0u);
    EXPECT_TRUE(opened_flags().empty());
}

TEST_F(SourceProbe, EmptyFileIsNoAndStaysAsItWas) {
    for (const mode_t mode : {0644, 0444}) {
        make_file("notes.txt", "");
        ASSERT_EQ(::chmod(at("notes.txt").c_str(), mode), 0);
        const struct stat before = info_of("notes.txt");
        EXPECT_EQ(probe_as_nobody("NOTES.TXT"), 0) << std::oct << mode;
        expect_untouched(before, info_of("notes.txt"));
        std::filesystem::remove(at("notes.txt"));
    }
}

TEST_F(SourceProbe, FileWithContentIsYesOpenedOnlyToLook) {
    for (const std::size_t size : {1u, 2u, 300000u}) {
        make_file("Notes.txt", std::string(size, 'x'));
        const struct stat before = info_of("Notes.txt");
        calls.log.clear();
        EXPECT_TRUE(probe("NOTES.TXT")) << size;
        expect_untouched(before, info_of("Notes.txt"));
        EXPECT_EQ(open_fds(), 0u);
        const std::vector<int> flags = opened_flags();
        ASSERT_EQ(flags.size(), 1u);
        EXPECT_EQ(flags[0] & O_ACCMODE, O_RDONLY);
        EXPECT_NE(flags[0] & O_NONBLOCK, 0);
        EXPECT_EQ(flags[0] & (O_CREAT | O_TRUNC | O_APPEND), 0);
        std::filesystem::remove(at("Notes.txt"));
    }
}

TEST_F(SourceProbe, ReadOnlyFileWithContentIsYes) {
    make_file("notes.txt", "line\r\n");
    ASSERT_EQ(::chmod(at("notes.txt").c_str(), 0444), 0);
    const struct stat before = info_of("notes.txt");
    EXPECT_EQ(probe_as_nobody("NOTES.TXT"), 1);
    expect_untouched(before, info_of("notes.txt"));
    // And where the mode does refuse, as it would for any user but root.
    ASSERT_EQ(::chmod(at("notes.txt").c_str(), 0), 0);
    EXPECT_EQ(probe_as_nobody("NOTES.TXT"), err::path_file_access_error);
}

TEST_F(SourceProbe, FifoAndDeviceAreNeverOpened) {
    ASSERT_EQ(::mkfifo(at("notes.txt").c_str(), 0644), 0);
    std::filesystem::create_symlink("/dev/null", at("null.txt"));
    EXPECT_FALSE(probe("NOTES.TXT"));
    EXPECT_FALSE(probe("NULL.TXT"));
    EXPECT_TRUE(opened_flags().empty());
}

TEST_F(SourceProbe, DirectoryOfThatNameIsPathFileAccessError) {
    std::filesystem::create_directory(at("Notes.Txt"));
    EXPECT_EQ(error_of("NOTES.TXT"), err::path_file_access_error);
    EXPECT_TRUE(opened_flags().empty());
}

TEST_F(SourceProbe, MissingDirectoryIsPathNotFound) {
    EXPECT_EQ(error_of("NODIR\\NOTES.TXT"), err::path_not_found);
    std::filesystem::create_directory(at("docs"));
    make_file("docs/notes.txt", "x");
    EXPECT_TRUE(probe("DOCS\\NOTES.TXT"));
    EXPECT_EQ(error_of("DOCS\\NODIR\\NOTES.TXT"), err::path_not_found);
}

TEST_F(SourceProbe, BadNameLooksAtNothing) {
    make_file("notes.txt", "x");
    make_file("NOTE?.TXT", "x");
    for (const char* name : {"NOTE?.TXT", "*.TXT", "NOTES\t.TXT", "ABCDEFGHI.TXT", "NOTES\\.TXT"}) {
        EXPECT_EQ(error_of(name), err::bad_file_name) << name;
    }
    EXPECT_TRUE(calls.log.empty());
    EXPECT_TRUE(opened_flags().empty());
}

// Root opens anything, so refusals are injected where open would meet them.
TEST_F(SourceProbe, OpenRefusalsEndTheRunByTheErrnoTable) {
    make_file("notes.txt", "x");
    const std::pair<int, int> cases[] = {
        {EACCES, err::path_file_access_error}, {EPERM, err::path_file_access_error},
        {EAGAIN, err::permission_denied},      {ETXTBSY, err::permission_denied},
        {EMFILE, err::too_many_files},         {EIO, err::device_io_error}};
    for (const auto& [error_number, expected] : cases) {
        calls.fail_next(testing::op_kind::open, error_number);
        EXPECT_EQ(error_of("NOTES.TXT"), expected) << "errno " << error_number;
    }
}

// Linux has released the descriptor even when close was interrupted: that is no error. Any
// other failed close is.
TEST_F(SourceProbe, CloseFailuresEndTheRunByTheErrnoTable) {
    make_file("notes.txt", "x");
    const std::pair<int, int> cases[] = {{EINTR, 0}, {EIO, err::device_io_error}};
    for (const auto& [error_number, expected] : cases) {
        calls.fail_next(testing::op_kind::close, error_number);
        EXPECT_EQ(error_of("NOTES.TXT"), expected) << "errno " << error_number;
        EXPECT_EQ(open_fds(), 0u);
    }
}

// A working directory that was removed: relative names have no directory, absolute names
// work as before, and a name's own faults still come first.
TEST_F(SourceProbe, WithoutAWorkingDirectoryRelativeNamesAreNotFound) {
    make_file("notes.txt", "x");
    calls.working_directory.clear();
    EXPECT_EQ(error_of("NOTES.TXT"), err::path_not_found);
    EXPECT_EQ(error_of("NOTES*.TXT"), err::bad_file_name);
    EXPECT_TRUE(probe(dir + "/NOTES.TXT"));
    EXPECT_EQ(judged, dir + "/notes.txt");
}

TEST_F(SourceProbe, FileGoneBetweenLookAndOpenIsNo) {
    make_file("notes.txt", "x");
    calls.fail_next(testing::op_kind::open, ENOENT);
    EXPECT_FALSE(probe("NOTES.TXT"));
}

TEST_F(SourceProbe, FailedLengthStillClosesTheFile) {
    make_file("notes.txt", "x");
    calls.fail_next(testing::op_kind::fstat, EIO);
    EXPECT_EQ(error_of("NOTES.TXT"), err::device_io_error);
    EXPECT_EQ(opened_flags().size(), 1u);
    EXPECT_EQ(open_fds(), 0u);
}

} // namespace
} // namespace fanfoldr
