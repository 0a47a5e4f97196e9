// Wide paper and the pictures to share, through the option command line: the files each option
// adds, their names and their replacement, and a build without images refusing --png.
#include "e2e/harness.hpp"
#ifdef FANFOLDR_UNDER_WINE
#include "e2e/windows/held_file.hpp"
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fanfoldr::e2e {
namespace {

namespace fs = std::filesystem;

// Reads a little-endian number from its last byte down: 8f 00 gives 0x008f, 143. The unsigned char
// cast keeps bytes from 80 up from being sign-extended over the higher ones. The result holds at
// most 4 bytes.
std::uint32_t little(const std::string& bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// Year first and fixed width, so comparing two such strings as text orders them by date.
std::string today() {
    const std::time_t now = std::time(nullptr);
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d", std::localtime(&now));
    return text;
}

// One character more than --width=132 holds, so the line is cut whatever stands before it.
const std::string wide_line = std::string(132, 'w') + "!";

TEST(SheetOptions, EveryOptionAddsItsFileBesideThePictures) {
    scratch_dir dir;
    const bool png = has_png(dir); // fanfoldr.exe has none: the rest is the same
    dir.write("main.c", "int main(void)\n{\n    return 0; /* " + wide_line + " */\n}\n");
    std::vector<std::string> args = {"--width=132", "--truncate", "--html",
                                     "--sauce",     "--",         "main.c"};
    if (png) args.insert(args.begin(), "--png");
    const run_result r = run(dir, args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "fanfoldr: main.c: 1 line was truncated\n");
    std::vector<std::string> expected = {"main.c", "main.c.ans", "main.c.asc", "main.c.html"};
    if (png) expected.push_back("main.c.png");
    EXPECT_EQ(entries(dir.path), expected);
    // Four lines of 142 characters between the edges; the record after the colour picture.
    const std::string asc = dir.read("main.c.asc");
    EXPECT_EQ(asc.size(), 6u * 144);
    const std::string ans = dir.read("main.c.ans");
    const std::size_t picture = 156 + 5 * 172; // the top edge first: no prologue
    ASSERT_EQ(ans.size(), picture + 129);
    EXPECT_EQ(ans.substr(picture, 8), "\x1aSAUCE00");
    EXPECT_EQ(ans.substr(picture + 8, 35), "main.c" + std::string(29, ' '));
    const std::string date = ans.substr(picture + 83, 8);
    EXPECT_TRUE(date == today() || date < today()) << date; // a run across midnight
    EXPECT_EQ(little(ans, picture + 91, 4), picture);
    EXPECT_EQ(little(ans, picture + 97, 2), 143u);
    EXPECT_EQ(little(ans, picture + 99, 2), 6u);
    const std::string page = dir.read("main.c.html");
    EXPECT_NE(page.find("<title>main.c</title>"), std::string::npos);
    EXPECT_NE(page.find("<p>    return 0; /* " + std::string(115, 'w') + "</p>"),
              std::string::npos);
    if (png) {
        EXPECT_EQ(dir.read("main.c.png").substr(0, 8), "\x89PNG\r\n\x1a\n");
    }
}

TEST(SheetOptions, OutputDirectoryAndUpperCaseNamesHoldForEveryFile) {
    scratch_dir dir;
    const bool png = has_png(dir);
    fs::create_directory(dir / "out");
    dir.write("NOTES.TXT", hello);
    std::vector<std::string> args = {"--html", "--output-dir=out", "--", "NOTES.TXT"};
    if (png) args.insert(args.begin(), "--png");
    ASSERT_EQ(run(dir, args).status, 0);
    std::vector<std::string> expected = {"NOTES.ANS", "NOTES.ASC", "NOTES.HTML"};
    if (png) expected.push_back("NOTES.PNG");
    EXPECT_EQ(entries(dir / "out"), expected);
    EXPECT_EQ(entries(dir.path), (std::vector<std::string>{"NOTES.TXT", "out"}));
}

TEST(SheetOptions, PageToStandardOutputIsThePageOfTheFile) {
    scratch_dir dir;
    dir.write("notes.txt", "a < b & c\nd\n");
    ASSERT_EQ(run(dir, {"--html", "--", "notes.txt"}).status, 0);
    const std::string page = dir.read("notes.html");
    // With the first run's files gone, the listing below proves that --stdout=html leaves none of
    // its own.
    fs::remove(dir / "notes.html");
    fs::remove(dir / "notes.ans");
    fs::remove(dir / "notes.asc");
    const run_result r = run(dir, {"--stdout=html", "--", "notes.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, page);
    EXPECT_EQ(entries(dir.path), std::vector<std::string>{"notes.txt"});
    EXPECT_NE(page.find("<p>a &lt; b &amp; c</p>"), std::string::npos);
}

TEST(SheetOptions, RecordOfStandardInputOnStandardOutput) {
    scratch_dir dir;
    dir.write("in", "one\ntwo\n");
    const run_result r = run(dir, {"--stdout=ans", "--sauce", "-"}, {.stdin_from = "in"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::size_t picture = 93 + 3 * 109;
    ASSERT_EQ(r.out.size(), picture + 129);
    EXPECT_EQ(r.out.substr(picture + 8, 35), "standard input" + std::string(21, ' '));
    EXPECT_EQ(little(r.out, picture + 97, 2), 80u);
    EXPECT_EQ(little(r.out, picture + 99, 2), 4u);
}

// A run that fails, the disk full on Linux, the colour picture held open by another program on
// Windows, leaves every old file and no temporary.
TEST(SheetOptions, FailedRunLeavesEveryOldFileAndNoTemporary) {
    scratch_dir dir;
    dir.write("notes.txt", lines(2000, "some text"));
    for (const char* name : {"notes.ans", "notes.asc", "notes.html"}) dir.write(name, "old");
#ifdef FANFOLDR_UNDER_WINE
    held_file colour(dir, "notes.ans");
    ASSERT_TRUE(colour.held());
    const run_result r = run(dir, {"--html", "--", "notes.txt"});
    EXPECT_NE(r.status, 0);
    colour.release();
    // Wine's server closes a run's handles a moment after it ends.
    for (int i = 0; i < 400 && has_temporary(dir.path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
#else
    const run_result r =
        run(dir, {"--html", "--", "notes.txt"}, {.limits = {{RLIMIT_FSIZE, 64 * 1024}}});
    EXPECT_EQ(r.status, 61);
#endif
    for (const char* name : {"notes.ans", "notes.asc", "notes.html"})
        EXPECT_EQ(dir.read(name), "old") << name;
    EXPECT_EQ(entries(dir.path),
              (std::vector<std::string>{"notes.ans", "notes.asc", "notes.html", "notes.txt"}));
}

TEST(SheetOptions, PageThatWouldBeTheSourceIsRefused) {
#ifdef FANFOLDR_UNDER_WINE
    GTEST_SKIP() << "a file size limit and symbolic links are the Linux binary's";
#endif
    scratch_dir dir;
    dir.write("notes.txt", hello);
    fs::create_symlink("notes.txt", dir / "notes.html");
    const run_result r = run(dir, {"--html", "--", "notes.txt"});
    EXPECT_EQ(r.status, 75);
    EXPECT_EQ(r.err, "fanfoldr: notes.txt: notes.html: Path/File access error\n");
    EXPECT_EQ(dir.read("notes.txt"), hello);
    EXPECT_FALSE(dir.exists("notes.ans"));
}

std::uint32_t big_endian(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// An image of a continuous sheet taller than the image library draws is refused before any of the
// FILE's pictures takes a name, in the program's words alone; the next FILE goes on.
TEST(SheetOptions, AnImageTooTallToDrawIsRefusedAndEveryOldFileKept) {
    scratch_dir dir;
    if (!has_png(dir)) GTEST_SKIP() << "this build has no PNG output";
    dir.write("long.txt", lines(62499, "x"));
    dir.write("wide.txt", lines(100000, "y"));
    dir.write("notes.txt", hello);
    dir.write("long.ans", "old");
    const run_result r =
        run(dir, {"--png", "--html", "--page-length=0", "--", "long.txt", "notes.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    const std::string advice = " lines at most at this width); leave out --png, or use --html for "
                               "a sheet of any length\n";
    EXPECT_EQ(r.err, "fanfoldr: long.txt: --png: an image of 640 by 1000016 pixels is taller than "
                     "the 1000000 pixel rows the image library draws (62498" +
                         advice);
    const run_result wide = run(dir, {"--png", "--width=250", "--page-length=0", "--", "wide.txt"});
    EXPECT_EQ(wide.status, 1);
    EXPECT_EQ(wide.err, "fanfoldr: wide.txt: --png: an image of 2088 by 1600032 pixels is taller "
                        "than the 1000000 pixel rows the image library draws (62498" +
                            advice);
    EXPECT_EQ(dir.read("long.ans"), "old");
    EXPECT_EQ(entries(dir.path),
              (std::vector<std::string>{"long.ans", "long.txt", "notes.ans", "notes.asc",
                                        "notes.html", "notes.png", "notes.txt", "wide.txt"}));
}

// The command tail's reading keeps escapes, line feeds and tabs in the text: in the image they
// move nothing, and it is the sheet's size.
TEST(SheetOptions, EscapesInTheTextCannotMakeTheImageLarger) {
    scratch_dir dir;
    if (!has_png(dir)) GTEST_SKIP() << "this build has no PNG output";
    dir.write("esc.txt", "\x1b[9999B\x1b[999C\r\n\x1b[31mred\tx\ny\x1b[2J\x1b[99;1H\r\n");
    const run_result r = run(dir, {"--dos-text", "--png", "--", "esc.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string png = dir.read("esc.png");
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(big_endian(png, 16), 640u);
    EXPECT_EQ(big_endian(png, 20), 4u * 16);
}

// The perforations between pages are rows of their own, shorter than a paper line: the image
// is the renderer's own drawing of the colour picture, row for row, pages and all.
TEST(SheetOptions, APagedImageIsTheRenderersDrawingOfThePicture) {
    scratch_dir dir;
    if (!has_png(dir)) GTEST_SKIP() << "this build has no PNG output";
    if (std::system("command -v ansilove >/dev/null") != 0) GTEST_SKIP() << "no ansilove";
    std::string text;
    // A continuous sheet's perforations are where its form feeds stand; with a page length, each
    // page is an image of its own (page_images_test.cpp).
    for (int n = 1; n <= 8; ++n)
        text +=
            (n % 3 == 1 && n > 1 ? "\f" : "") + ("line " + std::to_string(n)) + " \x1b[31mred\r\n";
    dir.write("paged.txt", text);
    const run_result r = run(dir, {"--png", "--page-length=0", "--", "paged.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string drawn = (dir / "drawn.png").string();
    const std::string ansilove =
        "ansilove -q -c 80 -o '" + drawn + "' '" + (dir / "paged.ans").string() + "' >/dev/null";
    ASSERT_EQ(std::system(ansilove.c_str()), 0);
    EXPECT_EQ(dir.read("paged.png"), dir.read("drawn.png"));
}

// The image is drawn from the colour picture as written, which a device does not keep.
TEST(SheetOptions, AnImageOfAColourPictureOnADeviceIsRefused) {
#ifdef FANFOLDR_UNDER_WINE
    GTEST_SKIP() << "fanfoldr.exe has no image output";
#endif
    scratch_dir dir;
    if (!has_png(dir)) GTEST_SKIP() << "this build has no PNG output";
    dir.write("notes.txt", hello);
    fs::create_symlink("/dev/null", dir / "notes.ans");
    const run_result r = run(dir, {"--png", "--", "notes.txt"});
    EXPECT_EQ(r.status, 75);
    EXPECT_EQ(entries(dir.path), (std::vector<std::string>{"notes.ans", "notes.txt"}));
}

// A name's DEL is no character of a title: "?" in the record's code page 437, U+FFFD in the
// page's UTF-8.
TEST(SheetOptions, ADeleteInTheNameIsReplacedInBothTitles) {
#ifdef FANFOLDR_UNDER_WINE
    GTEST_SKIP() << "Windows names hold no DEL";
#endif
    scratch_dir dir;
    dir.write("a\x7F"
              "b.txt",
              hello);
    const run_result r = run(dir, {"--sauce", "--html", "--",
                                   "a\x7F"
                                   "b.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string ans = dir.read("a\x7F"
                                     "b.ans");
    ASSERT_GE(ans.size(), 128u);
    EXPECT_EQ(ans.substr(ans.size() - 128 + 7, 35), "a?b.txt" + std::string(28, ' '));
    EXPECT_NE(dir.read("a\x7F"
                       "b.html")
                  .find("<title>a\xEF\xBF\xBD"
                        "b.txt</title>"),
              std::string::npos);
}

TEST(SheetOptions, BuildWithoutImagesRefusesPngAndSaysSo) {
    scratch_dir dir;
    if (has_png(dir)) GTEST_SKIP() << "this build has PNG output";
    dir.write("notes.txt", hello);
    const run_result r = run(dir, {"--png", "--", "notes.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "fanfoldr: --png: this build has no PNG output\n"
                     "Try 'fanfoldr --help' for more information.\n");
    // The refusal comes before any output, so even the pictures that need no image support are not
    // made.
    EXPECT_EQ(entries(dir.path), std::vector<std::string>{"notes.txt"});
}

} // namespace
} // namespace fanfoldr::e2e

namespace fanfoldr::e2e {
namespace {

// fanfoldr.exe, and a Linux build without HarfBuzz, FreeType and fontconfig, have no PDF output.
TEST(SheetOptions, BuildWithoutPdfRefusesItAndSaysSo) {
    scratch_dir dir;
    if (run(dir, {"--help"}).out.find("no PDF output") == std::string::npos)
        GTEST_SKIP() << "this build has PDF output";
    dir.write("notes.txt", hello);
    for (const char* pdf : {"--pdf", "--stdout=pdf"}) {
        const run_result r = run(dir, {pdf, "--", "notes.txt"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "fanfoldr: --pdf: this build has no PDF output\n"
                         "Try 'fanfoldr --help' for more information.\n");
    }
    EXPECT_EQ(entries(dir.path), std::vector<std::string>{"notes.txt"});
}

} // namespace
} // namespace fanfoldr::e2e
