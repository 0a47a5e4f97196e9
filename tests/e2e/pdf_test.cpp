// The PDF through the option command line, read back by poppler's tools: one page a sheet, whole
// sheets to the last, the text in order, and a program without its plugin refusing --pdf.
#include "e2e/harness.hpp"
#include "support/c_library.hpp"

#include <gtest/gtest.h>

#include <stdio.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fanfoldr::e2e {
namespace {

namespace fs = std::filesystem;

std::string field(const std::string& info, const std::string& name) {
    const std::size_t at = info.find(name + ":");
    if (at == std::string::npos) return "";
    const std::size_t value = info.find_first_not_of(' ', at + name.size() + 1);
    return info.substr(value, info.find('\n', value) - value);
}

std::string numbers(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\n";
    return text;
}

class Pdf : public ::testing::Test {
  protected:
    void SetUp() override {
        if (run(dir, {"--help"}).out.find("no PDF output") != std::string::npos)
            GTEST_SKIP() << "this build has no PDF output";
        if (tool("command -v pdfinfo pdftotext").empty())
            GTEST_SKIP() << "poppler-utils are needed";
    }
    std::string info(const std::string& name) {
        return tool("pdfinfo '" + (dir.path / name).string() + "'");
    }
    std::string text(const std::string& name, int page) {
        const std::string p = std::to_string(page);
        return tool("pdftotext -layout -f " + p + " -l " + p + " '" + (dir.path / name).string() +
                    "' -");
    }
    scratch_dir dir;
};

// Every page is a whole sheet, the last too; a continuous sheet is cut at 66 lines; the page
// length's sheets are that many lines high.
TEST_F(Pdf, OnePageASheetAndEveryPageWhole) {
    struct row {
        std::vector<std::string> options;
        int lines;
        const char* pages;
        const char* size;
    };
    for (const row& r : {
             row{{}, 133, "3", "568.8 x 792 pts"},
             row{{"--page-length=0"}, 133, "3", "568.8 x 792 pts"},
             row{{"--page-length=10"}, 25, "3", "568.8 x 120 pts"},
             row{{"--width=132"}, 1, "1", "1022.4 x 792 pts"},
             row{{"--width=132", "--paper=a4"}, 1, "1", "841.89 x 595.276 pts (A4)"},
             row{{"--paper=letter"}, 1, "1", "612 x 792 pts (letter)"},
         }) {
        dir.write("notes.txt", numbers(r.lines));
        std::vector<std::string> args = r.options;
        for (const char* arg : {"--pdf", "--", "notes.txt"}) args.push_back(arg);
        const run_result ran = run(dir, args);
        ASSERT_EQ(ran.status, 0) << ran.err;
        const std::string got = info("notes.pdf");
        EXPECT_EQ(field(got, "Pages"), r.pages) << got;
        EXPECT_EQ(field(got, "Page size"), r.size) << got;
        EXPECT_EQ(field(got, "Title"), "notes.txt");
    }
    EXPECT_EQ(entries(dir),
              (std::vector<std::string>{"notes.ans", "notes.asc", "notes.pdf", "notes.txt"}));
}

TEST_F(Pdf, EachPageHasItsLinesInOrder) {
    dir.write("notes.txt", numbers(70));
    ASSERT_EQ(run(dir, {"--pdf", "--", "notes.txt"}).status, 0);
    EXPECT_TRUE(text("notes.pdf", 1).starts_with("line 1\nline 2\n")) << text("notes.pdf", 1);
    EXPECT_NE(text("notes.pdf", 1).find("line 66\n"), std::string::npos);
    EXPECT_EQ(text("notes.pdf", 1).find("line 67"), std::string::npos);
    EXPECT_TRUE(text("notes.pdf", 2).starts_with("line 67\nline 68\nline 69\nline 70\n"));
}

// Objects that come between two pages (a paper of a new place in the bars' rhythm, an emoji's
// picture first met on a later page) leave every page in the page list, in order, and every
// object where the cross-reference table says.
TEST_F(Pdf, ObjectsBetweenPagesKeepThePagesAndTheTable) {
    if (tool("command -v qpdf").empty()) GTEST_SKIP() << "qpdf is needed";
    std::string lines;
    const char* pictures[] = {"\U0001F600", "\U0001F680", "\U0001F34E", "\U0001F431"};
    for (int i = 1; i <= 40; ++i)
        lines += "line " + std::to_string(i) + (i % 7 == 3 ? pictures[i / 7 % 4] : "") + "\n";
    dir.write("notes.txt", lines);
    ASSERT_EQ(run(dir, {"--page-length=7", "--pdf", "--", "notes.txt"}).status, 0);
    EXPECT_EQ(field(info("notes.pdf"), "Pages"), "6");
    const std::string check = tool("qpdf --check '" + (dir.path / "notes.pdf").string() + "' 2>&1");
    EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
    EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
    for (int page = 1; page <= 6; ++page) {
        const std::string got = text("notes.pdf", page);
        EXPECT_TRUE(got.starts_with("line " + std::to_string(7 * page - 6) + "\n")) << got;
    }
}

// UTF-8 pictures give the PDF the text's own characters, every script of them.
TEST_F(Pdf, EveryScriptOfTheText) {
    const std::string lines = "Ångström déjà vu\nСъешь же ещё\n漢字かなカナ한글\n";
    dir.write("notes.txt", lines);
    ASSERT_EQ(run(dir, {"--output-encoding=utf-8", "--pdf", "--", "notes.txt"}).status, 0);
    EXPECT_TRUE(text("notes.pdf", 1).starts_with(lines)) << text("notes.pdf", 1);
    const run_result out = run(dir, {"--stdout=pdf", "--", "notes.txt"});
    dir.write("out.pdf", out.out);
    EXPECT_TRUE(text("out.pdf", 1).starts_with(lines)) << text("out.pdf", 1);
}

// To standard output, also from standard input; a picture name that is the PDF is refused.
TEST_F(Pdf, ToStandardOutput) {
    dir.write("notes.txt", numbers(3));
    const run_result r = run(dir, {"--stdout=pdf", "-"}, {.stdin_from = "notes.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("%PDF-")) << r.out.substr(0, 10);
    dir.write("out.pdf", r.out);
    EXPECT_EQ(field(info("out.pdf"), "Pages"), "1");
    EXPECT_EQ(field(info("out.pdf"), "Title"), "standard input");
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"notes.txt", "out.pdf"}));
    const run_result both = run(dir, {"--stdout=ans", "--pdf", "notes.txt"});
    EXPECT_EQ(both.status, 1);
}

// Names that are no UTF-8, or that hold a control character: the PDF is still made, its title
// with U+FFFD for the byte that is none, and a header shows "?" for the control.
TEST_F(Pdf, HostileNamesInTheTitleAndTheHeader) {
    dir.write("caf\xe9.txt", "x\n");
    ASSERT_EQ(run(dir, {"--pdf", "--", "caf\xe9.txt"}).status, 0);
    EXPECT_EQ(field(info("caf\xe9.pdf"), "Title"), "caf\uFFFD.txt");
    // Controls in the name reach no reader of the document's information.
    dir.write("t\x1b]0;x\a.txt", "x\n");
    ASSERT_EQ(run(dir, {"--pdf", "--", "t\x1b]0;x\a.txt"}).status, 0);
    EXPECT_EQ(field(info("t\x1b]0;x\a.pdf"), "Title"), "t\uFFFD]0;x\uFFFD.txt");
    dir.write("a\x1b[31mb.txt", "x\n");
    ASSERT_EQ(run(dir, {"--header", "--output-encoding=utf-8", "--", "a\x1b[31mb.txt"}).status, 0);
    const std::string asc = dir.read("a\x1b[31mb.asc");
    EXPECT_EQ(asc.find('\x1b'), std::string::npos);
    EXPECT_NE(asc.find("|a?[31mb.txt "), std::string::npos) << asc;
}

// Under every address-space limit the run makes its PDF or ends with its message and a status of
// its own, never by a signal: the font libraries that the plugin loads run out of memory cleanly
// too, and a font that memory cannot hold fails the run rather than leaving its glyphs out. The
// runs are unprivileged, so that a run that went wrong could not spoil the system's font caches.
TEST_F(Pdf, EveryAddressSpaceLimitEndsWithAPdfOrAMessage) {
    if (sanitized()) GTEST_SKIP() << "a sanitized binary cannot run under a small address space";
    if (valgrind_logs()) GTEST_SKIP() << "valgrind cannot start under such limits";
    dir.write("notes.txt", "\u00C5ngstr\u00F6m \u6F22\u5B57 \U0001F600 e\u0301\n");
    fs::permissions(dir.path, fs::perms::all);
    fs::permissions(dir.path / "notes.txt", fs::perms::all);
    int made = 0;
    for (rlim_t mib = 8; mib <= 96; mib += 4) {
        SCOPED_TRACE(::testing::Message() << "limit " << mib << " MiB");
        fs::remove(dir.path / "notes.pdf");
        const run_result r =
            run(dir, {"--output-encoding=utf-8", "--quiet", "--pdf", "--", "notes.txt"},
                {.unprivileged = true, .limits = {{RLIMIT_AS, mib << 20}}});
        ASSERT_NE(r.status, hung);
        ASSERT_LT(r.status, 128) << r.err;
        if (r.status != 0) {
            EXPECT_NE(r.err.find("fanfoldr: "), std::string::npos) << r.err;
            // The plugin is there: one that memory cannot hold says what its loader says.
            EXPECT_EQ(r.err.find("no PDF output"), std::string::npos) << r.err;
            continue;
        }
        ++made;
        const std::string fonts = tool("pdffonts '" + (dir.path / "notes.pdf").string() + "'");
        EXPECT_NE(fonts.find("CJK"), std::string::npos) << fonts;
        EXPECT_NE(fonts.find("Type 3"), std::string::npos) << fonts;
    }
    EXPECT_GT(made, 0);
}

// Whatever fonts the system has, none, one cut short, colour pictures alone, a font for CJK
// alone, no configuration or a cache that cannot be written, the run makes a whole PDF that a
// reader shows with no complaint, its fonts embedded, or ends with its message and a status of
// its own, leaving none of the file's pictures.
TEST_F(Pdf, EveryWorldOfFontsEndsWithAWholePdfOrAMessage) {
    struct row {
        const char* name;
        std::vector<std::string> fonts; // the only font files, copied (cut short: "@size" after)
        bool configured;                // else FONTCONFIG_FILE names no file
        bool unprivileged;              // a cache the run cannot write
    };
    const std::string dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
    const std::string emoji = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
    const std::string cjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
    fs::permissions(dir.path, fs::perms::all);
    int made = 0, failed = 0;
    for (const row& r : std::vector<row>{{"none", {}, true, false},
                                         {"cut short", {dejavu + "@5000"}, true, false},
                                         {"colour pictures alone", {emoji}, true, false},
                                         {"CJK alone", {cjk}, true, false},
                                         {"no configuration", {}, false, false},
                                         {"a cache that cannot be written", {}, false, true}}) {
        SCOPED_TRACE(r.name);
        scratch_dir world;
        fs::permissions(world.path, fs::perms::all);
        bool missing = false;
        std::string dirs;
        for (const std::string& font : r.fonts) {
            const std::string from = font.substr(0, font.find('@'));
            if (!fs::exists(from)) missing = true;
            if (missing) break;
            fs::create_directories(world.path / "fonts");
            const fs::path to = world.path / "fonts" / fs::path(from).filename();
            fs::copy_file(from, to);
            if (font.find('@') != std::string::npos)
                fs::resize_file(to, std::stoul(font.substr(font.find('@') + 1)));
            dirs = "<dir>" + (world.path / "fonts").string() + "</dir>";
        }
        if (missing) continue;
        world.write("fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig>" + dirs + "<cachedir>" +
                                      (world.path / "cache").string() +
                                      "</cachedir></fontconfig>\n");
        fs::create_directory(world.path / "home");
        fs::permissions(world.path / "home", fs::perms::owner_all | fs::perms::group_read |
                                                 fs::perms::group_exec | fs::perms::others_read |
                                                 fs::perms::others_exec);
        std::vector<std::pair<std::string, std::string>> environment{
            {"HOME", (world.path / "home").string()},
            {"XDG_CACHE_HOME", (world.path / "home" / "cache").string()}};
        if (r.configured)
            environment.emplace_back("FONTCONFIG_FILE", (world.path / "fonts.conf").string());
        else if (!r.unprivileged)
            environment.emplace_back("FONTCONFIG_FILE", (world.path / "none.conf").string());
        fs::remove(dir.path / "notes.pdf");
        dir.write("notes.txt", "Hello \u00C5ngstr\u00F6m\n");
        fs::permissions(dir.path / "notes.txt", fs::perms::all);
        const run_result result = run(dir, {"--quiet", "--pdf", "--", "notes.txt"},
                                      {.unprivileged = r.unprivileged, .environment = environment});
        ASSERT_NE(result.status, hung);
        ASSERT_LT(result.status, 128) << result.err;
        const std::string pdf = "'" + (dir.path / "notes.pdf").string() + "'";
        if (result.status != 0) {
            ++failed;
            // After what fontconfig itself may say of a configuration it cannot find.
            EXPECT_TRUE(result.err.ends_with("fanfoldr: notes.txt: Device unavailable\n"))
                << result.err;
            EXPECT_EQ(entries(dir), std::vector<std::string>{"notes.txt"});
            continue;
        }
        ++made;
        EXPECT_EQ(tool("qpdf --check " + pdf + " >/dev/null; echo $?"), "0\n");
        const std::string fonts = tool("pdffonts " + pdf);
        EXPECT_EQ(fonts.find(" no "), std::string::npos) << fonts;
        // Drawn, so that every font is made, and read for its text, with no complaint.
        EXPECT_EQ(tool("(pdftoppm -r 10 -png " + pdf + " > /dev/null)"), "");
        EXPECT_EQ(tool("pdftotext " + pdf + " /dev/null"), "");
        EXPECT_NE(tool("pdftotext " + pdf + " -").find("Hello"), std::string::npos);
        for (const char* picture : {"notes.pdf", "notes.ans", "notes.asc"})
            fs::remove(dir.path / picture);
    }
    EXPECT_GT(failed, 0);
    EXPECT_GT(made, 0);
}

// The program finds its plugin beside itself or where it is installed; a copy of the program
// elsewhere has none, and says so as a usage error. A plugin that is there but cannot be loaded
// is no missing one: the run ends with the loader's words and Device unavailable (68). Either
// way no file is converted. --help, which loads nothing, says only that a missing one is missing.
TEST_F(Pdf, WithoutItsPluginTheProgramRefusesPdf) {
    struct row {
        const char* name;
        std::function<void(const fs::path& plugin)> place; // puts it beside the copy, or not
        int status;
        std::string err_start;
        std::string help; // what --help says of it; empty: nothing
    };
    const std::string no_pdf = "fanfoldr: --pdf: this build has no PDF output\n"
                               "Try 'fanfoldr --help' for more information.\n";
    const std::string not_loaded = "fanfoldr: --pdf: the PDF plugin cannot be loaded: ";
    for (const row& r : std::vector<row>{
             {"none", [](const fs::path&) {}, 1, no_pdf, "This build has no PDF output"},
             {"no library", [](const fs::path& plugin) { std::ofstream(plugin) << "no library\n"; },
              68, not_loaded, ""},
             {"a directory", [](const fs::path& plugin) { fs::create_directory(plugin); }, 68,
              not_loaded, ""},
             // A link, so that the library the program has already is all it loads.
             {"another library",
              [](const fs::path& plugin) { fs::create_symlink(testing::c_library(), plugin); }, 68,
              not_loaded + "fanfoldr-pdf.so: not a PDF plugin of this program\n", ""}}) {
        SCOPED_TRACE(r.name);
        scratch_dir away;
        const fs::path copy = away.path / "fanfoldr";
        fs::copy_file(FANFOLDR_BINARY, copy);
        r.place(away.path / "fanfoldr-pdf.so");
        scratch_dir at;
        at.write("notes.txt", hello);
        const run_result result = run(at, {"--pdf", "--", "notes.txt"}, {.binary = copy.string()});
        EXPECT_EQ(result.status, r.status);
        EXPECT_TRUE(result.err.starts_with(r.err_start)) << result.err;
        EXPECT_EQ(std::ranges::count(result.err, '\n'), r.status == 1 ? 2 : 1) << result.err;
        EXPECT_EQ(entries(at), std::vector<std::string>{"notes.txt"});
        const run_result help = run(at, {"--help"}, {.binary = copy.string()});
        if (r.help.empty())
            EXPECT_EQ(help.out.find("PDF output"), std::string::npos) << help.out;
        else
            EXPECT_NE(help.out.find(r.help), std::string::npos) << help.out;
    }
}

} // namespace
} // namespace fanfoldr::e2e
