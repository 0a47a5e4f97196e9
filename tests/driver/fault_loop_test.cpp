// Every file operation of a small conversion fails once, in turn: each run must end with one
// report, the right run error, every file closed, the source intact and each picture holding
// exactly what it should.
#include "base/run_error.hpp"
#include "driver/run_on.hpp"
#include "support/picture_sizes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace fanfoldr::testing {
namespace {

using namespace std::string_literals;

// Every line ends in CR LF, so a line reaches the writer exactly when its line end has been
// read: that is how many lines a failing read leaves in the pictures.
const std::string sample = "First line of the sample\r\n"
                           "\r\n"
                           "A line long enough to be cut at the right edge of the text column, "
                           "so it counts\r\n"
                           "\tTab, ESC \x1b and a NUL \0 in the middle\r\n"
                           "Bytes from the upper half: \xb3\xc4\xda\r\n"
                           "last\r\n"s;
constexpr std::size_t sample_lines = 6;

// The prologue and top edge, and one line, of each picture.
constexpr std::size_t ans_head = stopped_after(0).ans;
constexpr std::size_t ans_row = stopped_after(1).ans - ans_head;
constexpr std::size_t asc_row = stopped_after(0).asc;

std::vector<std::size_t> line_ends(const std::string& text) {
    std::vector<std::size_t> ends;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
        ends.push_back(at += 2);
    return ends;
}

struct loop_setup {
    const char* name;
    std::size_t output_buffer;
    std::size_t input_buffer;
    bool old_pictures; // older, longer pictures in lower case are there to be replaced
    std::size_t write_unit;
    io_blocks blocks() const { return {input_buffer, output_buffer, write_unit}; }
    std::string ans_name() const { return old_pictures ? "notes.ans" : "NOTES.ANS"; }
    std::string asc_name() const { return old_pictures ? "notes.asc" : "NOTES.ASC"; }
};

const std::string old_picture(4000, 'o');

void prepare(fault_files& fs, const loop_setup& setup) {
    fs.write("NOTES.TXT", sample);
    if (setup.old_pictures) {
        fs.write(setup.ans_name(), old_picture);
        fs.write(setup.asc_name(), old_picture);
    }
}

struct reference {
    std::string ans, asc;
    std::vector<op_record> log;
};

reference reference_run(const loop_setup& setup) {
    fault_files fs;
    prepare(fs, setup);
    const captured_run r = run_on(fs, "notes", setup.blocks());
    EXPECT_EQ(r.status, exit_converted) << r.out;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(fs.open_fds.empty());
    reference ref{fs.read(setup.ans_name()), fs.read(setup.asc_name()), fs.log};
    EXPECT_EQ(ref.ans.size(), converted(sample_lines).ans);
    EXPECT_EQ(ref.asc.size(), converted(sample_lines).asc);
    return ref;
}

struct fault_case {
    std::size_t op;
    int error;
    bool short_write;
};

std::vector<fault_case> every_fault(const reference& ref) {
    std::vector<fault_case> cases;
    for (std::size_t k = 1; k <= ref.log.size(); ++k) {
        cases.push_back({k, EIO, false});
        if (ref.log[k - 1].kind == op_kind::write) {
            cases.push_back({k, ENOSPC, false});
            cases.push_back({k, ENOSPC, true});
        }
    }
    return cases;
}

// Lines of paper in a picture: the top edge and the lines after it. The colour picture's first
// line, which only sets the terminal up, does not count.
std::size_t ans_lines(std::size_t size) {
    return size < ans_head ? 0 : 1 + (size - ans_head) / ans_row;
}
std::size_t asc_lines(std::size_t size) {
    return size / asc_row;
}

bool is_prefix(const std::string& part, const std::string& whole) {
    return whole.compare(0, part.size(), part) == 0;
}

// Both pictures after a failure. A picture that was never opened, or opened and not yet emptied,
// is as before (absent, or the older one; made empty when its open created it); one emptied with
// nothing handed to it is empty. After a failed write, the picture
// that failed holds exactly what the system accepted; the other holds every byte handed to it,
// so whole lines of its own, and the writer hands a line to the colour picture before the same
// line to the plain one. After any other failure, both hold the lines whose source line had
// been read.
void check_pictures(const loop_setup& setup, const reference& ref, const fault_files& fs) {
    const std::string ans_path = (fs / setup.ans_name()).string();
    const std::string asc_path = (fs / setup.asc_name()).string();
    int ans_fd = -1, asc_fd = -1, source_fd = -1;
    bool ans_emptied = false, asc_emptied = false;
    std::size_t delivered = 0;
    bool source_ended = false;
    for (std::size_t i = 0; i + 1 < fs.injected_at; ++i) {
        const op_record& op = fs.log[i];
        if (op.kind == op_kind::open && op.result >= 0) {
            if (op.path == ans_path) ans_fd = op.fd;
            if (op.path == asc_path) asc_fd = op.fd;
            if (op.path == (fs / "NOTES.TXT").string()) source_fd = op.fd;
        }
        // An older picture is emptied; a new one, already empty, is only looked at.
        const op_kind emptying = setup.old_pictures ? op_kind::truncate : op_kind::fstat;
        if (op.kind == emptying && op.result == 0) {
            ans_emptied = ans_emptied || op.fd == ans_fd;
            asc_emptied = asc_emptied || op.fd == asc_fd;
        }
        if (op.kind == op_kind::read && op.fd == source_fd && op.result >= 0) {
            delivered += static_cast<std::size_t>(op.result);
            if (op.result == 0) source_ended = true;
        }
    }
    const op_record& failed = fs.log[fs.injected_at - 1];
    const bool write_failed = failed.kind == op_kind::write && ans_fd >= 0 && asc_fd >= 0 &&
                              (failed.fd == ans_fd || failed.fd == asc_fd);
    if (write_failed) {
        const bool ans_failed = failed.fd == ans_fd;
        const std::string ans = fs.read(setup.ans_name());
        const std::string asc = fs.read(setup.asc_name());
        const std::string& failed_picture = ans_failed ? ans : asc;
        const std::string& other = ans_failed ? asc : ans;
        const std::string& failed_ref = ans_failed ? ref.ans : ref.asc;
        const std::string& other_ref = ans_failed ? ref.asc : ref.ans;
        const std::size_t accepted = fs.accepted(ans_failed ? setup.ans_name() : setup.asc_name());
        EXPECT_TRUE(failed_picture == failed_ref.substr(0, accepted))
            << "the failed picture holds what the system accepted";
        EXPECT_TRUE(is_prefix(other, other_ref)) << "the other picture is the start of its own";
        EXPECT_TRUE(other.empty() || other.ends_with("\r\n")) << "and ends on a line end";
        if (ans_failed) {
            EXPECT_GE(asc_lines(asc.size()) + 1, ans_lines(ans.size()));
        } else {
            EXPECT_GE(ans_lines(ans.size()), asc_lines(asc.size()));
        }
        return;
    }
    // A picture opened but not yet emptied is as it was, or made empty by its open; the paper
    // starts only once both are emptied.
    const auto before_paper = [&](int fd, bool emptied) -> std::optional<std::string> {
        if (fd >= 0 && (emptied || !setup.old_pictures)) return "";
        if (setup.old_pictures) return old_picture;
        return std::nullopt; // the file must not exist
    };
    std::optional<std::string> ans = before_paper(ans_fd, ans_emptied);
    std::optional<std::string> asc = before_paper(asc_fd, asc_emptied);
    if (ans_emptied && asc_emptied) {
        std::size_t lines = 0;
        for (std::size_t end : line_ends(sample)) lines += end <= delivered ? 1 : 0;
        ans = source_ended ? ref.ans : ref.ans.substr(0, ans_head + ans_row * lines);
        asc = source_ended ? ref.asc : ref.asc.substr(0, asc_row * (1 + lines));
    }
    for (const auto& [name, expected] :
         {std::pair{setup.ans_name(), ans}, std::pair{setup.asc_name(), asc}}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(fs.exists(name), expected.has_value());
        if (expected) {
            const std::string content = fs.read(name);
            EXPECT_EQ(content.size(), expected->size());
            EXPECT_TRUE(content == *expected) << "content differs";
        }
    }
}

void check_failed_run(const loop_setup& setup, const reference& ref, const fault_case& fault) {
    fault_files fs;
    prepare(fs, setup);
    fs.plan.op = fault.op;
    fs.plan.error = fault.error;
    fs.plan.short_write = fault.short_write;
    const captured_run r = run_on(fs, "notes", setup.blocks());

    ASSERT_NE(fs.injected_at, 0u) << "the run never reached the operation";
    const int expected = fault.error == ENOSPC ? err::disk_full : err::device_io_error;
    EXPECT_EQ(r.status, expected);
    EXPECT_EQ(r.stdout_writes, 1);
    EXPECT_TRUE(is_report(r.out, run_error_message(expected))) << r.out;
    EXPECT_TRUE(fs.open_fds.empty()) << fs.open_fds.size() << " descriptors left open";
    EXPECT_EQ(fs.read("NOTES.TXT"), sample);

    // After the failure the run only hands over what it holds and closes.
    const op_record& failed = fs.log[fs.injected_at - 1];
    for (std::size_t i = fs.injected_at; i < fs.log.size(); ++i) {
        const op_record& op = fs.log[i];
        const bool closing = op.kind == op_kind::close;
        const bool flushing = op.kind == op_kind::write && op.fd != failed.fd;
        EXPECT_TRUE(closing || flushing) << "operation " << i + 1 << " after the failure";
    }
    check_pictures(setup, ref, fs);
}

const char* kind_name(op_kind kind) {
    constexpr const char* names[] = {"open",         "read",     "write",   "close",    "stat",
                                     "fstat",        "list_dir", "access",  "truncate", "lstat",
                                     "readlink",     "realpath", "fchmod",  "rename",   "unlink",
                                     "load_library", "fchown",   "rename2", "link"};
    return names[static_cast<int>(kind)];
}

void PrintTo(const loop_setup& setup, std::ostream* out) {
    *out << setup.name;
}

class FaultLoop : public ::testing::TestWithParam<loop_setup> {};

TEST_P(FaultLoop, EveryOperationFailingInTurnEndsTheRunCleanly) {
    const loop_setup& setup = GetParam();
    const reference ref = reference_run(setup);
    ASSERT_GT(ref.log.size(), 10u);

    for (const fault_case& fault : every_fault(ref)) {
        SCOPED_TRACE(::testing::Message()
                     << "operation " << fault.op << " of " << ref.log.size() << " ("
                     << kind_name(ref.log[fault.op - 1].kind) << " " << ref.log[fault.op - 1].path
                     << "), errno " << fault.error
                     << (fault.short_write ? " after a short write" : ""));
        check_failed_run(setup, ref, fault);
        if (::testing::Test::HasFailure()) return; // one failing case says enough
    }
}

TEST(FaultLoopReference, BufferSizesNeverChangeTheBytes) {
    const reference small = reference_run({"small", 150, 16, false, 50});
    const reference large = reference_run({"large", 256 * 1024, 256 * 1024, false, 64 * 1024});
    EXPECT_EQ(small.ans, large.ans);
    EXPECT_EQ(small.asc, large.asc);
}

// Only an older picture is emptied: one that its open has just made is empty already, and
// emptying it would make some file systems flush it whole at its close.
TEST(FaultLoopReference, OnlyOlderPicturesAreEmptied) {
    for (const bool old : {false, true}) {
        const reference ref = reference_run({"large", 256 * 1024, 256 * 1024, old, 64 * 1024});
        const auto truncates = std::ranges::count(ref.log, op_kind::truncate, &op_record::kind);
        EXPECT_EQ(truncates, old ? 2 : 0) << (old ? "older pictures" : "new pictures");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Setups, FaultLoop,
    ::testing::Values(loop_setup{"FlushesInTheLineLoop", 150, 16, false, 50},
                      // Buffers smaller than a row: every row is split across flushes.
                      loop_setup{"RowsSplitAcrossFlushes", 64, 5, false, 64},
                      loop_setup{"OddBlocksOverOlderPictures", 200, 7, true, 40},
                      loop_setup{"LargeBuffersOverOlderPictures", 256 * 1024, 256 * 1024, true,
                                 64 * 1024}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace fanfoldr::testing
