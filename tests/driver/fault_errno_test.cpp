// Each errno of the platform's table, injected once through the seam at an operation where it
// can arise, and the source changed under the program between the probe and the open.
#include "base/run_error.hpp"
#include "driver/run_on.hpp"
#include "failures/step_rules.hpp"
#include "support/picture_sizes.hpp"
#include "system/posix/errno_rows.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fanfoldr::testing {
namespace {

const std::string source_text = "Hello\r\nWorld\r\n";

// In the order a run meets them.
enum class where {
    probe_stat,    // the lookup of the source's name
    probe_open,    // the probe opening the source to measure it
    source_open,   // the run opening the source
    create_output, // opening the colour picture for writing
    source_read,
    picture_write,
    picture_close,
};

bool ends_with(const std::string& path, std::string_view name) {
    return path.size() >= name.size() &&
           path.compare(path.size() - name.size(), name.size(), name) == 0;
}

// Picks the first operation of the kind asked for; the source is opened twice, by the probe
// and then by the run.
std::function<bool(const op_record&)> at(where w) {
    return [w, source_opens = 0](const op_record& op) mutable {
        const bool source = ends_with(op.path, "/NOTES.TXT");
        const bool picture = ends_with(op.path, "/NOTES.ANS");
        if (op.kind == op_kind::open && source) ++source_opens;
        switch (w) {
        case where::probe_stat:
            return op.kind == op_kind::stat && source;
        case where::probe_open:
            return op.kind == op_kind::open && source && source_opens == 1;
        case where::source_open:
            return op.kind == op_kind::open && source && source_opens == 2;
        case where::source_read:
            return op.kind == op_kind::read && source;
        case where::create_output:
            return op.kind == op_kind::open && picture;
        case where::picture_write:
            return op.kind == op_kind::write && picture;
        case where::picture_close:
            return op.kind == op_kind::close && picture;
        }
        return false;
    };
}

struct errno_case {
    const char* name;
    int error;
    where step;
    int run_error;
    const char* message;
};

void PrintTo(const errno_case& c, std::ostream* out) {
    *out << c.name;
}

class ErrnoTable : public ::testing::TestWithParam<errno_case> {};

TEST_P(ErrnoTable, MapsToItsRunError) {
    const errno_case& c = GetParam();
    fault_files fs;
    fs.write("NOTES.TXT", source_text);
    fs.plan.match = at(c.step);
    fs.plan.error = c.error;
    const captured_run r = run_on(fs, "notes");

    ASSERT_NE(fs.injected_at, 0u) << "the operation never came";
    EXPECT_EQ(r.status, c.run_error);
    EXPECT_EQ(r.stdout_writes, 1);
    EXPECT_TRUE(is_report(r.out, c.message)) << r.out;
    EXPECT_TRUE(fs.open_fds.empty());
    EXPECT_EQ(fs.read("NOTES.TXT"), source_text);
    if (c.step <= where::create_output) {
        EXPECT_FALSE(fs.exists("NOTES.ANS"));
        EXPECT_FALSE(fs.exists("NOTES.ASC"));
    }
}

// Every row of the errno table, met by a whole run at the operation of its step.
std::vector<errno_case> errno_cases() {
    std::vector<errno_case> cases;
    for (const errno_row& row : errno_rows) {
        if (row.code == 0 || is_answer(row.what, row.step)) continue;
        const where w = row.step == io_step::probe           ? where::probe_stat
                        : row.step == io_step::open_source   ? where::source_open
                        : row.step == io_step::create_output ? where::create_output
                        : row.step == io_step::read          ? where::source_read
                        : row.step == io_step::write         ? where::picture_write
                                                             : where::picture_close;
        cases.push_back(
            {row.name, row.code, w, row.run_error, run_error_message(row.run_error).data()});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, ErrnoTable, ::testing::ValuesIn(errno_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The source changes between the probe and the run's open; whatever it became, the run ends
// at once with one report, nothing hangs, and nothing is written.
struct swap_case {
    const char* name;
    void (*swap)(const std::filesystem::path& source);
    int run_error;
    const char* message;
};

void PrintTo(const swap_case& c, std::ostream* out) {
    *out << c.name;
}

class SourceSwappedAfterProbe : public ::testing::TestWithParam<swap_case> {};

TEST_P(SourceSwappedAfterProbe, EndsWithOneReport) {
    const swap_case& c = GetParam();
    fault_files fs;
    fs.write("NOTES.TXT", source_text);
    const std::filesystem::path source = fs / "NOTES.TXT";
    fs.plan.match = at(where::source_open);
    fs.plan.before = [&] { c.swap(source); };
    const captured_run r = run_on(fs, "notes");

    EXPECT_EQ(r.status, c.run_error);
    EXPECT_EQ(r.stdout_writes, 1);
    EXPECT_TRUE(is_report(r.out, c.message)) << r.out;
    EXPECT_TRUE(fs.open_fds.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Swaps, SourceSwappedAfterProbe,
    ::testing::Values(swap_case{"Deleted", [](const auto& p) { std::filesystem::remove(p); }, 53,
                                "File not found"},
                      swap_case{"BecameADirectory",
                                [](const auto& p) {
                                    std::filesystem::remove(p);
                                    std::filesystem::create_directory(p);
                                },
                                75, "Path/File access error"},
                      swap_case{"BecameAFifo",
                                [](const auto& p) {
                                    std::filesystem::remove(p);
                                    ::mkfifo(p.c_str(), 0644);
                                },
                                75, "Path/File access error"},
                      // Its NUL bytes would vanish for ever, so no line would ever end.
                      swap_case{"BecameDevZero",
                                [](const auto& p) {
                                    std::filesystem::remove(p);
                                    std::filesystem::create_symlink("/dev/zero", p);
                                },
                                75, "Path/File access error"},
                      swap_case{"Emptied",
                                [](const auto& p) { std::filesystem::resize_file(p, 0); }, 62,
                                "Input past end of file"}),
    [](const auto& info) { return std::string(info.param.name); });

// A file that appears under the exact name typed, after the probe found another spelling, is
// not the one judged: the run reads the file the probe looked at.
TEST(SourceSwappedAfterProbe, ExactNameMadeMeanwhileIsNotRead) {
    fault_files fs;
    fs.write("notes.txt", source_text);
    fs.plan.match = at(where::source_open);
    fs.plan.before = [&] { fs.write("NOTES.TXT", "\x1a"); };
    const captured_run r = run_on(fs, "notes");
    EXPECT_EQ(r.status, exit_converted) << r.out;
    EXPECT_EQ(fs.read("NOTES.ASC").size(), converted(2).asc);
}

// The check that an older picture is not the source looks at it once more; when that look
// fails, the picture might be the source, so it is not opened.
TEST(OutputCheck, PictureThatCannotBeLookedAtIsNotOpened) {
    fault_files fs;
    fs.write("NOTES.TXT", source_text);
    fs.write("NOTES.ANS", "older");
    fs.plan.match = [looks = 0](const op_record& op) mutable {
        return op.kind == op_kind::stat && ends_with(op.path, "/NOTES.ANS") && ++looks == 2;
    };
    const captured_run r = run_on(fs, "notes");
    EXPECT_EQ(r.status, err::device_io_error);
    EXPECT_TRUE(is_report(r.out, "Device I/O error")) << r.out;
    EXPECT_EQ(fs.read("NOTES.ANS"), "older");
    EXPECT_FALSE(fs.exists("NOTES.ASC"));
    EXPECT_EQ(fs.read("NOTES.TXT"), source_text);
}

// A picture's name that becomes a link to the source between the look at it and its open: the
// open file is judged before anything is emptied, so the source stays as it was.
TEST(OutputCheck, PictureLinkedToTheSourceAfterItsLookIsRefusedUnemptied) {
    for (const char* picture : {"NOTES.ANS", "NOTES.ASC"}) {
        SCOPED_TRACE(picture);
        fault_files fs;
        fs.write("NOTES.TXT", source_text);
        fs.write(picture, "older");
        fs.plan.match = [picture](const op_record& op) {
            return op.kind == op_kind::open && ends_with(op.path, std::string("/") + picture);
        };
        fs.plan.before = [&fs, picture] {
            std::filesystem::remove(fs / picture);
            std::filesystem::create_symlink("NOTES.TXT", fs / picture);
        };
        const captured_run r = run_on(fs, "notes");
        EXPECT_EQ(r.status, err::path_file_access_error);
        EXPECT_TRUE(is_report(r.out, "Path/File access error")) << r.out;
        EXPECT_EQ(fs.read("NOTES.TXT"), source_text);
        EXPECT_TRUE(fs.open_fds.empty());
        for (const op_record& op : fs.log) EXPECT_NE(op.kind, op_kind::truncate);
    }
}

} // namespace
} // namespace fanfoldr::testing
