// The Linux file system behind the seam, on a scratch directory: how it finds a name, what it
// says a file is, and which failures are answers rather than run errors.
#include "system/posix/files.hpp"

#include "base/run_error.hpp"
#include "support/fault_files.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

namespace fanfoldr {
namespace {

namespace fs = std::filesystem;
using testing::op_kind;

// Runs the Linux seam on a scratch directory that each test gets afresh with its fixture. Tests
// lay out files with the standard library or plain system calls, then ask through the seam and
// compare paths, kinds, identities and run errors. The object beneath the seam logs the
// operations, tracks open descriptors and can make a chosen operation fail, so a test can also
// check how an answer was reached and that no descriptor was left open.
class LinuxFiles : public ::testing::Test {
  protected:
    std::string at(const std::string& relative) const { return dir + "/" + relative; }
    // Writes one byte, which the length check in KindsOfWhatANameLeadsTo counts on. The stream is
    // a temporary, so the file is closed when the statement ends.
    void make_file(const std::string& relative) { std::ofstream(at(relative)) << "x"; }

    // Gives 0 when the call raises nothing. Only run_error is caught; another exception escapes
    // and fails the test.
    int error_of(const std::function<void()>& call) {
        try {
            call();
        } catch (const run_error& e) {
            return e.number();
        }
        return 0;
    }
    std::size_t count(op_kind kind) const {
        return static_cast<std::size_t>(
            std::ranges::count(calls.log, kind, &testing::op_record::kind));
    }

    // Must stay the first member: dir and files are initialised from it, in the order of
    // declaration.
    testing::fault_files calls;
    const std::string dir = calls.path.string();
    const file_system files = calls.seam();
};

// All three spellings exist, so a search ignoring case would have a choice. The log without a
// listing shows that the exact name was looked up directly.
TEST_F(LinuxFiles, ExactBytesWinWithoutListing) {
    for (const char* spelling : {"notes.txt", "NOTES.TXT", "Notes.txt"}) make_file(spelling);
    const found_entry entry = files.find_entry(dir, "NOTES.TXT");
    EXPECT_EQ(entry.path, at("NOTES.TXT"));
    EXPECT_EQ(entry.kind, file_kind::regular);
    EXPECT_EQ(count(op_kind::list_dir), 0u);
}

// Capitals sort before small letters in ASCII. "NOTES.tXT" and "NOTES.txt" beat "Notes.txt" at the
// second letter, and 'X' before 'x' then decides between them, although the winner was created
// last.
TEST_F(LinuxFiles, SeveralMatchesTakeTheFirstInByteOrder) {
    for (const char* spelling : {"notes.txt", "nOTES.TXT", "Notes.txt", "NOTES.txt", "NOTES.tXT"})
        make_file(spelling);
    EXPECT_EQ(files.find_entry(dir, "NOTES.TXT").path, at("NOTES.tXT"));
}

// The link matches when case is ignored, but its target does not exist, so the answer is the
// requested spelling without a kind.
TEST_F(LinuxFiles, DanglingLinkNamesNothing) {
    fs::create_symlink(at("gone"), at("Notes.txt"));
    const found_entry missing = files.find_entry(dir, "NOTES.TXT");
    EXPECT_FALSE(missing.kind);
    EXPECT_EQ(missing.path, at("NOTES.TXT"));
    // "Notes.txt" sorts before "notes.txt", so the search has to go on past the dangling link to
    // find this one.
    make_file("notes.txt");
    EXPECT_EQ(files.find_entry(dir, "NOTES.TXT").path, at("notes.txt"));
}

// A search-only directory (mode 0711) cannot be listed by others. The tests run as root, whom no
// mode stops, so the refusal to list comes from the seam.
TEST_F(LinuxFiles, SearchOnlyDirectoryStillServesExactNames) {
    fs::create_directory(at("Locked"));
    make_file("Locked/NOTES.TXT");
    make_file("Locked/other.txt");
    // Only the listing of this one directory is refused; looking up a name in it still works. The
    // lambda holds its own copy of the path.
    calls.plan.match = [path = at("Locked")](const testing::op_record& op) {
        return op.kind == op_kind::list_dir && op.path == path;
    };
    calls.plan.error = EACCES;
    EXPECT_EQ(files.find_entry(at("Locked"), "NOTES.TXT").path, at("Locked/NOTES.TXT"));
    // This name differs in case from the file, so only a listing could find it; the refusal counts
    // as not found and raises nothing.
    const found_entry other = files.find_entry(at("Locked"), "OTHER.TXT");
    EXPECT_FALSE(other.kind);
    EXPECT_EQ(other.path, at("Locked/OTHER.TXT"));
    // Proves that the refusal was really met, and that the miss above did not come about some
    // other way.
    EXPECT_TRUE(calls.fired);
}

TEST_F(LinuxFiles, KindsOfWhatANameLeadsTo) {
    make_file("plain.txt");
    fs::create_directory(at("folder"));
    ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0644), 0);
    fs::create_symlink("/dev/null", at("device"));
    fs::create_symlink("plain.txt", at("link"));
    // Links are followed: "link" counts as the regular file it leads to, and "device" as other
    // because of /dev/null.
    const std::pair<const char*, file_kind> cases[] = {{"plain.txt", file_kind::regular},
                                                       {"folder", file_kind::directory},
                                                       {"pipe", file_kind::other},
                                                       {"device", file_kind::other},
                                                       {"link", file_kind::regular}};
    for (const auto& [name, kind] : cases) {
        EXPECT_EQ(files.find_entry(dir, name).kind, kind) << name;
        EXPECT_EQ(files.path_info(at(name), io_step::probe)->kind, kind) << name;
    }
    EXPECT_EQ(files.path_info(at("plain.txt"), io_step::probe)->length, 1u);
}

// a.txt and b.txt hold the same byte, so the identity must come from the file and not from its
// content.
TEST_F(LinuxFiles, OneFileUnderTwoNamesHasOneIdentity) {
    make_file("a.txt");
    make_file("b.txt");
    fs::create_hard_link(at("a.txt"), at("hard.txt"));
    fs::create_symlink("a.txt", at("soft.txt"));
    const auto identity = [&](const char* name) {
        return files.path_info(at(name), io_step::probe)->identity;
    };
    EXPECT_EQ(identity("hard.txt"), identity("a.txt"));
    EXPECT_EQ(identity("soft.txt"), identity("a.txt"));
    EXPECT_NE(identity("b.txt"), identity("a.txt"));
    // An open handle must give the same identity as a path, even when the file was opened under
    // its other name.
    const file_handle opened = *files.open(at("hard.txt"), open_mode::read, io_step::open_source);
    EXPECT_EQ(files.handle_info(opened, io_step::open_source).identity, identity("a.txt"));
    files.close(opened);
}

// Only the probe takes a missing name as an answer; elsewhere it is the step's run error.
TEST_F(LinuxFiles, MissingNameIsAnAnswerOnlyAtTheProbe) {
    const std::string gone = at("GONE.TXT");
    EXPECT_FALSE(files.path_info(gone, io_step::probe));
    EXPECT_FALSE(files.open(gone, open_mode::read, io_step::probe));
    EXPECT_EQ(error_of([&] { files.path_info(gone, io_step::create_output); }),
              err::path_not_found);
    EXPECT_EQ(error_of([&] { files.open(gone, open_mode::read, io_step::open_source); }),
              err::file_not_found);
    // None of the failed opens may leave a descriptor behind.
    EXPECT_TRUE(calls.open_fds.empty());
}

// Linux has released the descriptor even when close reports an interruption.
TEST_F(LinuxFiles, InterruptedCloseHasClosedAndOtherFailuresAreReported) {
    make_file("notes.txt");
    for (const auto& [error, expected] :
         {std::pair{EINTR, 0}, std::pair{EIO, err::device_io_error}}) {
        const file_handle file =
            *files.open(at("notes.txt"), open_mode::read, io_step::open_source);
        // Set after the open, so that the close below is the call that fails.
        calls.fail_next(op_kind::close, error);
        EXPECT_EQ(error_of([&] { files.close(file); }), expected) << error;
        // Holds for EIO as well: the descriptor is gone although an error is raised, so closing
        // again could hit a number already in use for another file.
        EXPECT_TRUE(calls.open_fds.empty());
    }
}

TEST_F(LinuxFiles, CurrentDirectoryBelowTheRoot) {
    const std::optional<drive_directory> current = files.current_directory(0);
    ASSERT_TRUE(current);
    EXPECT_EQ(current->path, dir);
    // The scratch path is absolute, so dropping its first character leaves the part below the
    // root.
    EXPECT_EQ(current->below_root, dir.substr(1));
    EXPECT_TRUE(files.drive_exists(0) && files.drive_exists('C') && files.drive_exists('c'));
    EXPECT_FALSE(files.drive_exists('D'));
    // A working directory that was removed is none: nothing relative may be looked for
    // from the root instead.
    calls.working_directory.clear();
    // The seam was built before the directory was cleared, so it must ask for the directory at
    // each call instead of keeping the first answer.
    EXPECT_FALSE(files.current_directory(0));
}

} // namespace
} // namespace fanfoldr
