#include "names/probe.hpp"

#include "base/run_error.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace fanfoldr {
namespace {

// A scratch directory as the working directory, with every file operation counted and open
// failures injectable. The tests run as root, whom file modes do not stop, so a file that cannot
// be opened is played by the seam.
class SourceProbe : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/fanfoldr-probe-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        const file_ops real = linux_file_ops();
        files = real;
        files.current_dir = [this] { return dir; };
        files.open = [this, real](const std::string& path, int flags, mode_t mode) {
            opened_flags.push_back(flags);
            if (open_errno) {
                errno = *open_errno;
                return -1;
            }
            // Anything but a regular file could block or be disturbed: never really opened.
            struct stat info {};
            if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
                errno = ENXIO;
                return -1;
            }
            const int fd = real.open(path, flags, mode);
            if (fd >= 0) ++open_fds;
            return fd;
        };
        files.close = [this, real](int fd) {
            --open_fds;
            return real.close(fd);
        };
        files.fstat = [this, real](int fd, struct stat& info) {
            if (fstat_errno) {
                errno = *fstat_errno;
                return -1;
            }
            return real.fstat(fd, info);
        };
        files.stat = [this, real](const std::string& path, struct stat& info) {
            ++looks;
            return real.stat(path, info);
        };
        files.list_dir = [this, real](const std::string& path, std::vector<std::string>& names) {
            ++looks;
            return real.list_dir(path, names);
        };
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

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
    int error_of(const std::string& name) {
        try {
            source_exists(files, name);
        } catch (const run_error& e) {
            return e.number();
        }
        return 0;
    }
    std::size_t entries() const {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir),
                                                      std::filesystem::directory_iterator()));
    }

    std::string dir;
    file_ops files;
    std::vector<int> opened_flags;
    int open_fds = 0;
    int looks = 0;
    std::optional<int> open_errno;
    std::optional<int> fstat_errno;
};

TEST_F(SourceProbe, MissingFileIsNoAndNothingIsCreated) {
    EXPECT_FALSE(source_exists(files, "NOTES.TXT"));
    EXPECT_EQ(entries(), 0u);
    EXPECT_TRUE(opened_flags.empty());
}

TEST_F(SourceProbe, EmptyFileIsNoAndStaysAsItWas) {
    for (const mode_t mode : {0644, 0444}) {
        make_file("notes.txt", "");
        ASSERT_EQ(::chmod(at("notes.txt").c_str(), mode), 0);
        const struct stat before = info_of("notes.txt");
        EXPECT_FALSE(source_exists(files, "NOTES.TXT")) << std::oct << mode;
        expect_untouched(before, info_of("notes.txt"));
        EXPECT_EQ(open_fds, 0);
        std::filesystem::remove(at("notes.txt"));
    }
}

TEST_F(SourceProbe, FileWithContentIsYesOpenedOnlyToLook) {
    for (const std::size_t size : {1u, 2u, 300000u}) {
        make_file("Notes.txt", std::string(size, 'x'));
        const struct stat before = info_of("Notes.txt");
        opened_flags.clear();
        EXPECT_TRUE(source_exists(files, "NOTES.TXT")) << size;
        expect_untouched(before, info_of("Notes.txt"));
        EXPECT_EQ(open_fds, 0);
        ASSERT_EQ(opened_flags.size(), 1u);
        EXPECT_EQ(opened_flags[0] & O_ACCMODE, O_RDONLY);
        EXPECT_NE(opened_flags[0] & O_NONBLOCK, 0);
        EXPECT_EQ(opened_flags[0] & (O_CREAT | O_TRUNC | O_APPEND), 0);
        std::filesystem::remove(at("Notes.txt"));
    }
}

TEST_F(SourceProbe, ReadOnlyFileWithContentIsYes) {
    make_file("notes.txt", "line\r\n");
    ASSERT_EQ(::chmod(at("notes.txt").c_str(), 0444), 0);
    const struct stat before = info_of("notes.txt");
    EXPECT_TRUE(source_exists(files, "NOTES.TXT"));
    expect_untouched(before, info_of("notes.txt"));
}

TEST_F(SourceProbe, FifoAndDeviceAreNeverOpened) {
    ASSERT_EQ(::mkfifo(at("notes.txt").c_str(), 0644), 0);
    std::filesystem::create_symlink("/dev/null", at("null.txt"));
    EXPECT_FALSE(source_exists(files, "NOTES.TXT"));
    EXPECT_FALSE(source_exists(files, "NULL.TXT"));
    EXPECT_TRUE(opened_flags.empty());
}

TEST_F(SourceProbe, DirectoryOfThatNameIsPathFileAccessError) {
    std::filesystem::create_directory(at("Notes.Txt"));
    EXPECT_EQ(error_of("NOTES.TXT"), err::path_file_access_error);
    EXPECT_TRUE(opened_flags.empty());
}

TEST_F(SourceProbe, MissingDirectoryIsPathNotFound) {
    EXPECT_EQ(error_of("NODIR\\NOTES.TXT"), err::path_not_found);
    std::filesystem::create_directory(at("docs"));
    make_file("docs/notes.txt", "x");
    EXPECT_TRUE(source_exists(files, "DOCS\\NOTES.TXT"));
    EXPECT_EQ(error_of("DOCS\\NODIR\\NOTES.TXT"), err::path_not_found);
}

TEST_F(SourceProbe, BadNameLooksAtNothing) {
    make_file("notes.txt", "x");
    make_file("NOTE?.TXT", "x");
    for (const char* name : {"NOTE?.TXT", "*.TXT", "NOTES\t.TXT", "ABCDEFGHI.TXT", "NOTES\\.TXT"}) {
        EXPECT_EQ(error_of(name), err::bad_file_name) << name;
    }
    EXPECT_EQ(looks, 0);
    EXPECT_TRUE(opened_flags.empty());
}

// Root opens anything, so refusals are injected where open would meet them.
TEST_F(SourceProbe, OpenRefusalsEndTheRunByTheErrnoTable) {
    make_file("notes.txt", "x");
    const std::pair<int, int> cases[] = {
        {EACCES, err::path_file_access_error}, {EPERM, err::path_file_access_error},
        {EAGAIN, err::permission_denied},      {ETXTBSY, err::permission_denied},
        {EMFILE, err::too_many_files},         {EIO, err::device_io_error}};
    for (const auto& [error_number, expected] : cases) {
        open_errno = error_number;
        EXPECT_EQ(error_of("NOTES.TXT"), expected) << "errno " << error_number;
    }
}

TEST_F(SourceProbe, FileGoneBetweenLookAndOpenIsNo) {
    make_file("notes.txt", "x");
    open_errno = ENOENT;
    EXPECT_FALSE(source_exists(files, "NOTES.TXT"));
}

TEST_F(SourceProbe, FailedLengthStillClosesTheFile) {
    make_file("notes.txt", "x");
    fstat_errno = EIO;
    EXPECT_EQ(error_of("NOTES.TXT"), err::device_io_error);
    EXPECT_EQ(opened_flags.size(), 1u);
    EXPECT_EQ(open_fds, 0);
}

} // namespace
} // namespace fanfoldr
