// Every system call of an option run fails once, in turn, over several files, the page and the
// record, and an output directory: whatever fails, no old picture is lost, a file's pictures are
// all new or all old, and no temporary is left.
#include "base/run_error.hpp"
#include "driver/option_run.hpp"
#include "png/png_picture.hpp"
#include "support/fault_files.hpp"
#include "system/posix/platform.hpp"

#include <fcntl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fanfoldr::testing {
namespace {

// Four lines; prepare adds the source's name as a fifth without a line end. A page length of 3
// thus gives pages of 3 and 2 lines, the two images of PageImages.
const std::string sample = "First line\nA line long enough to be cut at the right edge of the "
                           "text column, so that it counts\n\tTab and \xc3\xa9\nlast\n";

struct converted_file {
    std::string source;                // relative to the scratch directory
    std::vector<std::string> pictures; // relative, each with its old content when it has one
};

struct option_loop {
    const char* name;
    std::vector<std::string> options;
    std::vector<converted_file> files;
    std::map<std::string, std::string> old; // pictures there before the run
    std::vector<std::string> directories;
};

// GoogleTest finds this by the namespace of its argument and prints the name in place of the raw
// bytes of the struct.
void PrintTo(const option_loop& setup, std::ostream* out) {
    *out << setup.name;
}

// Directories come first, since old pictures may lie in them. The name at the end of each source
// makes the files differ, so a picture made from the wrong source does not pass for the right one.
void prepare(fault_files& fs, const option_loop& setup) {
    for (const std::string& dir : setup.directories) std::filesystem::create_directory(fs / dir);
    for (const converted_file& file : setup.files) fs.write(file.source, sample + file.source);
    for (const auto& [name, content] : setup.old) fs.write(name, content);
}

// The status starts at -1, so that an outcome nobody filled in is not taken for success.
struct outcome {
    int status = -1;
    std::string err;
};

outcome run(fault_files& fs, const option_loop& setup) {
    platform os;
    os.files = fs.seam();
    // Libraries, and the plugin below, are loaded through the same recorded calls as the files, so
    // their loading gets its turn to fail too.
    os.load_library = posix_library_loader(fs.calls());
#ifdef FANFOLDR_PDF_PLUGIN
    os.load_plugin = [&fs](const std::string&) {
        return posix_plugin_at(fs.calls(), FANFOLDR_PDF_PLUGIN);
    };
#endif
    outcome result;
    os.write_stderr = [&](std::string_view line) { result.err += line; };
    std::vector<std::string> args = setup.options;
    // "--output-dir=" is 13 characters long, so substr(13) is the directory, which is moved into
    // the scratch directory: "out" becomes <scratch>/out.
    for (std::string& arg : args)
        if (arg.starts_with("--output-dir="))
            arg = "--output-dir=" + (fs / arg.substr(13)).string();
    args.push_back("--");
    for (const converted_file& file : setup.files) args.push_back((fs / file.source).string());
    result.status = run_option_command(os, args, "9.9", {.input = 64, .output = 64});
    return result;
}

// Searches below the scratch directory as well, because a run with an output directory could leave
// its temporaries there.
std::vector<std::string> temporaries(const fault_files& fs) {
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(fs.path))
        if (entry.path().filename().string().starts_with(".fanfoldr-"))
            left.push_back(entry.path().string());
    return left;
}

// Keeps a file that is not there (nullopt) apart from one that is empty, so that absence can be
// compared like any other old state.
std::optional<std::string> content_of(const fault_files& fs, const std::string& name) {
    if (!fs.exists(name)) return std::nullopt;
    return fs.read(name);
}

class OptionFaultLoop : public ::testing::TestWithParam<option_loop> {};

// A first run without a fault gives the new pictures and the list of calls. Then each call of that
// list fails in a run of its own, in a newly prepared directory, and every file is judged against
// its old and new pictures.
TEST_P(OptionFaultLoop, NoFailedCallLosesAnOldPictureOrLeavesATemporary) {
    const option_loop& setup = GetParam();
    // Asked through the plain system calls, outside any fault_files, so the question adds nothing
    // to a recorded run.
    if (std::ranges::count(setup.options, "--png") != 0 &&
        !png_available(posix_library_loader(linux_system_calls())))
        GTEST_SKIP() << "this build has no PNG output";
#ifndef FANFOLDR_PDF_PLUGIN
    if (std::ranges::count(setup.options, "--pdf") != 0)
        GTEST_SKIP() << "this build has no PDF output";
#endif
    // Compared byte for byte with pictures from other scratch directories, so a picture that held
    // its path or the time of the run would fail here.
    std::map<std::string, std::string> fresh;
    std::vector<op_record> reference;
    {
        fault_files fs;
        prepare(fs, setup);
        const outcome r = run(fs, setup);
        ASSERT_EQ(r.status, 0) << r.err;
        for (const converted_file& file : setup.files)
            for (const std::string& picture : file.pictures) {
                ASSERT_TRUE(fs.exists(picture)) << picture;
                fresh[picture] = fs.read(picture);
            }
        // Copied out because the log ends with this block's fault_files.
        reference = fs.log;
    }
    // With an empty log the loop below would try nothing and still pass.
    ASSERT_GT(reference.size(), 20u);

    // Calls count from 1 and the log from 0, so call k is reference[k - 1]. This relies on a run
    // making the same calls as the reference up to the one that fails.
    for (std::size_t k = 1; k <= reference.size(); ++k) {
        // EINVAL: a file system without unnamed files or without the exchange of names, which
        // the run goes round.
        for (const int error : {EIO, ENOSPC, EINVAL}) {
            // A write is tried with EIO and ENOSPC, a rename2 with EIO and EINVAL, a read with EIO
            // alone.
            if (error == ENOSPC && reference[k - 1].kind != op_kind::write) continue;
            // O_TMPFILE contains the bit of O_DIRECTORY, so the whole mask is compared; a test for
            // any common bit would also take the plain opening of a directory.
            const bool fallback = reference[k - 1].kind == op_kind::rename2 ||
                                  (reference[k - 1].kind == op_kind::open &&
                                   (reference[k - 1].flags & O_TMPFILE) == O_TMPFILE);
            if (error == EINVAL && !fallback) continue;
            SCOPED_TRACE(::testing::Message() << "call " << k << " of " << reference.size() << " ("
                                              << static_cast<int>(reference[k - 1].kind) << " "
                                              << reference[k - 1].path << "), errno " << error);
            fault_files fs;
            prepare(fs, setup);
            // The fault is set only after the files are laid out, so it is meant for the run and
            // not for the preparation.
            fs.plan.op = k;
            fs.plan.error = error;
            const outcome r = run(fs, setup);
            EXPECT_TRUE(fs.open_fds.empty()) << fs.open_fds.size() << " descriptors left open";
            // A removal that fails can only leave what it was removing: an old picture kept
            // until the new ones were in place.
            if (reference[k - 1].kind != op_kind::unlink) {
                EXPECT_EQ(temporaries(fs), std::vector<std::string>{});
            }
            for (const converted_file& file : setup.files) {
                SCOPED_TRACE(file.source);
                EXPECT_EQ(fs.read(file.source), sample + file.source);
                int news = 0;
                for (const std::string& picture : file.pictures) {
                    const std::optional<std::string> now = content_of(fs, picture);
                    // A picture that is not there never equals a string, so it counts as not new.
                    // The reference run has filled in every name, so the lookup adds no entry.
                    news += now == fresh[picture] ? 1 : 0;
                    const auto old = setup.old.find(picture);
                    // Without an old picture the state before is nullopt, and absence is then the
                    // only old state accepted: b.ans of SeveralFiles may be absent or new, a.ans
                    // has to be "old colour" or new.
                    const std::optional<std::string> before =
                        old == setup.old.end() ? std::nullopt : std::optional(old->second);
                    EXPECT_TRUE(now == fresh[picture] || now == before)
                        << picture << " is neither the old nor the new one";
                }
                const auto count = static_cast<int>(file.pictures.size());
                // Counted for each source by itself: a.txt may have its new pictures while b.txt
                // keeps its old ones.
                EXPECT_TRUE(news == 0 || news == count) << news << " of " << count << " new";
            }
            // A run may get over a failed call, but one that reports success must not have
            // complained.
            if (r.status == 0) {
                EXPECT_EQ(r.err, "");
            }
            if (error == EINVAL) {
                EXPECT_EQ(r.status, 0) << r.err;
            }
            if (::testing::Test::HasFailure()) return; // one failing case says enough
        }
    }
}

// Each setup mixes names that hold an old picture with names that are free, so both replacing and
// first placing meet every fault. The setup's name becomes part of the test's name, so it has to
// be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Runs, OptionFaultLoop,
    ::testing::Values(option_loop{"SeveralFiles",
                                  {"--quiet"},
                                  {{"a.txt", {"a.ans", "a.asc"}}, {"b.txt", {"b.ans", "b.asc"}}},
                                  {{"a.ans", "old colour"}, {"a.asc", "old plain"}},
                                  {}},
                      option_loop{"PageAndRecord",
                                  {"--quiet", "--html", "--sauce"},
                                  {{"a.txt", {"a.ans", "a.asc", "a.html"}}},
                                  {{"a.ans", "old colour"}, {"a.html", "old page"}},
                                  {}},
                      option_loop{"Image",
                                  {"--quiet", "--png"},
                                  {{"a.txt", {"a.ans", "a.asc", "a.png"}}},
                                  {{"a.png", "old image"}},
                                  {}},
                      option_loop{"Document",
                                  {"--quiet", "--pdf", "--page-length=2"},
                                  {{"a.txt", {"a.ans", "a.asc", "a.pdf"}}},
                                  {{"a.pdf", "old document"}},
                                  {}},
                      option_loop{"PageImages",
                                  {"--quiet", "--png", "--page-length=3"},
                                  {{"a.txt", {"a.ans", "a.asc", "a-1.png", "a-2.png"}}},
                                  {{"a.asc", "old plain"}, {"a-2.png", "old image"}},
                                  {}},
                      option_loop{"OutputDirectory",
                                  {"--quiet", "--output-dir=out"},
                                  {{"a.txt", {"out/a.ans", "out/a.asc"}},
                                   {"b.txt", {"out/b.ans", "out/b.asc"}}},
                                  {{"out/a.asc", "old plain"}, {"out/b.ans", "old colour"}},
                                  {"out"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace fanfoldr::testing
