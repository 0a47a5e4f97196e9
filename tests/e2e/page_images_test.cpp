// --png on a sheet with pages: an image a page, named for its page, each the renderer's image of
// that page's rows of the colour picture, and taken or refused with the FILE's other pictures.
#include "e2e/harness.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fanfoldr::e2e {
namespace {

namespace fs = std::filesystem;

// The colour picture's rows, each with its line end.
std::vector<std::string> rows_of(const std::string& ans) {
    std::vector<std::string> rows;
    for (std::size_t at = 0; at < ans.size();) {
        const std::size_t end = ans.find("\r\n", at) + 2;
        rows.push_back(ans.substr(at, end - at));
        at = end;
    }
    return rows;
}

// How many pixels the image differs in from ansilove's own image of these rows.
std::string difference(const scratch_dir& dir, const std::string& png,
                       const std::vector<std::string>& rows, std::size_t from, std::size_t to) {
    std::string picture;
    for (std::size_t i = from; i < to; ++i) picture += rows[i];
    dir.write("rows.ans", picture);
    const std::string reference = (dir / "reference.png").string();
    tool("ansilove -q -c 80 -o " + reference + " " + (dir / "rows.ans").string());
    const std::string pixels =
        tool("compare -metric AE " + (dir / png).string() + " " + reference + " null:");
    fs::remove(dir / "rows.ans");
    fs::remove(dir / "reference.png");
    return pixels;
}

// The perforation ends the page it tears off, so the pages' images stacked are the sheet's.
TEST(PageImages, EachPageIsTheImageOfItsRowsAndTheirNamesCountThePages) {
    scratch_dir dir;
    if (!has_png(dir)) GTEST_SKIP() << "this build has no PNG output";
    if (tool("command -v ansilove compare").empty()) GTEST_SKIP() << "no ansilove";
    dir.write("notes.txt", lines(140, "x"));
    dir.write("notes-7.png", "an earlier run's seventh page");
    const run_result r = run(dir, {"--png", "--", "notes.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(entries(dir),
              (std::vector<std::string>{"notes-1.png", "notes-2.png", "notes-3.png", "notes-7.png",
                                        "notes.ans", "notes.asc", "notes.txt"}));
    EXPECT_EQ(dir.read("notes-7.png"), "an earlier run's seventh page");
    const std::vector<std::string> rows = rows_of(dir.read("notes.ans"));
    ASSERT_EQ(rows.size(), 144u); // the edges, 140 lines, 2 perforations
    EXPECT_EQ(difference(dir, "notes-1.png", rows, 0, 68), "0");
    EXPECT_EQ(difference(dir, "notes-2.png", rows, 68, 135), "0");
    EXPECT_EQ(difference(dir, "notes-3.png", rows, 135, 144), "0");
}

TEST(PageImages, NamesPaddedToTheCountsDigitsAndOnePageKeepsTheImagesName) {
    scratch_dir dir;
    if (!has_png(dir)) GTEST_SKIP() << "this build has no PNG output";
    dir.write("notes.md", lines(12, "x"));
    dir.write("one.txt", lines(3, "x"));
    dir.write("flat.txt", lines(12, "x") + "\f" + lines(3, "y"));
    ASSERT_EQ(run(dir, {"--png", "--page-length=1", "--", "notes.md"}).status, 0);
    ASSERT_EQ(run(dir, {"--png", "--page-length=3", "--", "one.txt"}).status, 0);
    ASSERT_EQ(run(dir, {"--png", "--page-length=0", "--", "flat.txt"}).status, 0);
    std::vector<std::string> expected = {"flat.ans", "flat.asc", "flat.png", "flat.txt"};
    for (const char* page :
         {"01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "11", "12"})
        expected.push_back("notes.md-" + std::string(page) + ".png");
    for (const char* name :
         {"notes.md", "notes.md.ans", "notes.md.asc", "one.ans", "one.asc", "one.png", "one.txt"})
        expected.push_back(name);
    std::ranges::sort(expected);
    EXPECT_EQ(entries(dir), expected);
    // The continuous sheet's one image has its perforation: 15 lines, 1 row of it, 2 edges.
    const std::string png = dir.read("flat.png");
    ASSERT_GT(png.size(), 24u);
    const auto height =
        static_cast<unsigned char>(png[22]) << 8 | static_cast<unsigned char>(png[23]);
    EXPECT_EQ(height, 18 * 16);
}

// The pages' names are judged once they are counted, before any of the FILE's pictures takes
// its name: a page image that another FILE's picture has is refused as that picture would be,
// one that is a directory too, and every old picture stays.
TEST(PageImages, APageImageTakenOrADirectoryRefusesTheWholeFile) {
    scratch_dir dir;
    if (!has_png(dir)) GTEST_SKIP() << "this build has no PNG output";
    dir.write("a-1.txt", lines(2, "x"));
    dir.write("a.txt", lines(4, "x"));
    dir.write("a.ans", "old colour");
    const run_result clash = run(dir, {"--png", "--page-length=2", "--", "a-1.txt", "a.txt"});
    EXPECT_EQ(clash.status, 58);
    EXPECT_EQ(clash.err, "fanfoldr: a.txt: a-1.png: File already exists\n");
    EXPECT_EQ(dir.read("a.ans"), "old colour");
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"a-1.ans", "a-1.asc", "a-1.png", "a-1.txt",
                                                      "a.ans", "a.txt"}));
    fs::remove(dir / "a-1.png");
    // A FILE of the run not there yet is no page's image either.
    const run_result later = run(dir, {"--png", "--page-length=2", "--", "a.txt", "a-1.png"});
    EXPECT_EQ(later.status, 58);
    EXPECT_EQ(later.err.substr(0, later.err.find('\n') + 1),
              "fanfoldr: a.txt: a-1.png: File already exists\n");
    EXPECT_EQ(dir.read("a.ans"), "old colour");
    fs::create_directory(dir / "a-2.png");
    const run_result directory = run(dir, {"--png", "--page-length=2", "--", "a.txt"});
    EXPECT_EQ(directory.status, 75);
    EXPECT_EQ(directory.err, "fanfoldr: a.txt: a-2.png: Path/File access error\n");
    EXPECT_EQ(dir.read("a.ans"), "old colour");
    EXPECT_FALSE(has_temporary(dir.path));
    EXPECT_FALSE(fs::exists(dir / "a-1.png"));
}

// Under an address space too small to load the image library, the library is there all the
// same: the run says it cannot be loaded, with its own status, never that the build has none.
TEST(PageImages, AnImageLibraryThatMemoryCannotHoldIsNoMissingOne) {
    if (sanitized()) GTEST_SKIP() << "a sanitized binary cannot run under a small address space";
    if (valgrind_logs()) GTEST_SKIP() << "valgrind cannot start under such limits";
    if (!has_png(scratch_dir())) GTEST_SKIP() << "this build has no PNG output";
    int not_loaded = 0;
    for (rlim_t mib = 8; mib <= 64; mib += 4) {
        SCOPED_TRACE(::testing::Message() << "limit " << mib << " MiB");
        scratch_dir dir;
        dir.write("a.txt", lines(4, "x"));
        const run_result r =
            run(dir, {"--png", "--quiet", "--", "a.txt"}, {.limits = {{RLIMIT_AS, mib << 20}}});
        ASSERT_NE(r.status, hung);
        ASSERT_LT(r.status, 128) << r.err;
        EXPECT_EQ(r.err.find("no PNG output"), std::string::npos) << r.err;
        if (r.status == 68) {
            EXPECT_EQ(r.err, "fanfoldr: --png: the image library cannot be loaded\n");
            EXPECT_EQ(entries(dir), std::vector<std::string>{"a.txt"});
            ++not_loaded;
        }
    }
    EXPECT_GT(not_loaded, 0) << "no limit was too small to load the library";
}

} // namespace
} // namespace fanfoldr::e2e
