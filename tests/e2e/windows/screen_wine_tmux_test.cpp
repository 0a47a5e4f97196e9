// fanfoldr.exe painting a real console: tmux runs it under Wine in an 80x25 window, Wine's
// console turns the cells into the terminal's colours, and the pane is read back. Wine sends
// light grey on black as the terminal's default colours, so those are read as such.
#include "e2e/tmux.hpp"
#include "screen/drawn_screens.hpp"
#include "support/picture_sizes.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>

namespace fanfoldr::e2e {
namespace {

// How long fanfoldr.exe must be seen in a read before it counts as the key wait's: its calls to
// Wine's server while it paints wait in reads too, on a loaded machine for a while.
constexpr auto key_read_steady = 200ms;

using fanfoldr::testing::normal_run_colours;
using fanfoldr::testing::normal_run_screen;
using fanfoldr::testing::usage_colours;
using fanfoldr::testing::usage_screen;

constexpr default_colours wine = defaults_are_grey_on_black;

using WineScreenInTmux = tmux_test;

TEST_F(WineScreenInTmux, NormalRunWithWarningMatchesTheDrawnScreen) {
    dir.write("REPORT.TXT", report_source);
    tmux_pane pane(dir, run_and_record(" report"));
    ASSERT_TRUE(pane.wait_until_done(dir, 30s));
    EXPECT_EQ(dir.read(".status"), "0\n");
    const auto grid = pane.cells();
    ASSERT_EQ(grid.size(), static_cast<std::size_t>(rows));
    expect_rows(grid, 1, rows, normal_run_screen, normal_run_colours, wine);
    EXPECT_EQ(pane.cursor(), "0,22\n") << "the cursor is parked on row 23";
    EXPECT_EQ(dir.read("REPORT.ASC").size(), fanfoldr::testing::converted(5).asc);
}

// Run from cmd.exe, the console outlives the program: what cmd.exe writes next shows where the
// run left the cursor, and that the console's own colours are back.
TEST_F(WineScreenInTmux, FromCmdTheCursorStaysAndTheColoursComeBack) {
    dir.write("REPORT.TXT", report_source);
    std::string exe = "Z:" + std::string(FANFOLDR_BINARY);
    std::replace(exe.begin(), exe.end(), '/', '\\');
    std::string under_wine;
    for (const std::string& word : launcher()) under_wine += "'" + word + "' ";
    tmux_pane pane(dir, under_wine + "cmd.exe /c '" + exe +
                            " report & echo #%errorlevel%'; : > .done; sleep 60");
    ASSERT_TRUE(pane.wait_until_done(dir, 30s));
    auto grid = pane.cells();
    ASSERT_EQ(grid.size(), static_cast<std::size_t>(rows));
    ASSERT_EQ(row_text(grid, 23), "#0");
    EXPECT_EQ(grid[22][0].foreground, 39) << "attributes not restored at the end";
    EXPECT_EQ(grid[22][0].background, 49);
    grid[22][0] = grid[22][1] = cell{" ", 39, 49};
    expect_rows(grid, 1, rows, normal_run_screen, normal_run_colours, wine);
}

// A message into a file is in the console's output code page, with CR LF, as a Windows user
// reads it back with type: under chcp 437 and under chcp 65001 alike.
TEST_F(WineScreenInTmux, RedirectedMessagesAreInTheConsolesCodePageAndTypeShowsThem) {
    std::string exe = "Z:" + std::string(FANFOLDR_BINARY);
    std::replace(exe.begin(), exe.end(), '/', '\\');
    std::string under_wine;
    for (const std::string& word : launcher()) under_wine += "'" + word + "' ";
    const std::string run = exe + " -- caf\xC3\xA9.txt 2> e";
    tmux_pane pane(dir, under_wine + "cmd.exe /c 'chcp 437 & " + run + "437.txt & chcp 65001 & " +
                            run + "65001.txt & type e65001.txt & chcp 437 & type e437.txt'" +
                            "; : > .done; sleep 60");
    ASSERT_TRUE(pane.wait_until_done(dir, 30s));
    EXPECT_EQ(dir.read("e437.txt"), "fanfoldr: caf\x82.txt: File not found\r\n");
    EXPECT_EQ(dir.read("e65001.txt"), "fanfoldr: caf\xC3\xA9.txt: File not found\r\n");
    const auto grid = pane.cells();
    int shown = 0;
    for (int row = 1; row <= rows; ++row)
        shown += row_text(grid, row) == "fanfoldr: caf\xC3\xA9.txt: File not found" ? 1 : 0;
    EXPECT_EQ(shown, 2) << "type shows each file's line as it was meant";
}

TEST_F(WineScreenInTmux, UsageScreenMatchesTheDrawnScreen) {
    tmux_pane pane(dir, run_and_record(""));
    ASSERT_TRUE(pane.wait_until_done(dir, 30s));
    EXPECT_EQ(dir.read(".status"), "1\n");
    const auto grid = pane.cells();
    ASSERT_EQ(grid.size(), static_cast<std::size_t>(rows));
    const std::string title_colours(normal_run_colours.substr(0, normal_run_colours.find("\n 12")));
    expect_rows(grid, 1, rows, usage_screen, title_colours + std::string(usage_colours), wine);
}

TEST_F(WineScreenInTmux, FatalReportThenKeyPromptEndsOnAKey) {
    dir.write("REPORT.TXT", "\x1a"
                            "after the end mark\r\n");
    tmux_pane pane(dir, run_and_record(" report"));
    ASSERT_TRUE(pane.wait_for_text("Hit any key to return to system", 30s));
    ASSERT_TRUE(pane.wait_until_reading_a_key(key_read_steady)) << "no key wait";
    EXPECT_FALSE(dir.exists(".status")) << "no key wait";
    ASSERT_TRUE(pane.press_keys_until_done(dir));
    EXPECT_EQ(dir.read(".status"), "62\n");

    const auto grid = pane.cells();
    ASSERT_EQ(grid.size(), static_cast<std::size_t>(rows));
    expect_rows(grid, 1, 17, normal_run_screen, normal_run_colours, wine);
    expect_report_and_prompt(grid, wine);
}

// Keys pressed while the program starts, and one pressed the moment the prompt shows, are
// discarded: only a key pressed during the wait proper ends it.
TEST_F(WineScreenInTmux, KeysTypedBeforeThePromptAreDiscarded) {
    dir.write("REPORT.TXT", "\x1a");
    tmux_pane pane(dir, run_and_record(" report"));
    for (int i = 0; i < 20 && !pane.wait_for_text("Hit any key", 100ms); ++i) pane.keys("a");
    ASSERT_TRUE(pane.wait_for_text("Hit any key to return to system", 30s));
    pane.keys("b");
    // Past the pause, in the read of a key, the keys typed so far are gone.
    ASSERT_TRUE(pane.wait_until_reading_a_key(key_read_steady))
        << "a key typed before the wait ended it";
    EXPECT_FALSE(dir.exists(".status")) << "a key typed before the wait ended it";
    ASSERT_TRUE(pane.press_keys_until_done(dir));
    EXPECT_EQ(dir.read(".status"), "62\n");
}

TEST_F(WineScreenInTmux, CtrlCDuringTheKeyWaitEndsTheRunAsWindowsDoes) {
    dir.write("REPORT.TXT", "\x1a");
    // The terminal sends the pane's shell SIGINT too; like cmd.exe, it stays to see the status.
    tmux_pane pane(dir, "trap : INT; " + run_and_record(" report", "; printf '#'"));
    ASSERT_TRUE(pane.wait_for_text("Hit any key to return to system", 30s));
    ASSERT_TRUE(pane.wait_until_reading_a_key(key_read_steady)) << "no key wait";
    pane.keys("C-c");
    ASSERT_TRUE(pane.wait_until_done(dir, 10s));
    // STATUS_CONTROL_C_EXIT, as much of it as a Linux exit status holds.
    EXPECT_EQ(dir.read(".status"), std::to_string(0xC000013A & 0xFF) + "\n");
    // The shell goes on after it, and the screen stays as the run left it. (Each run from a
    // Unix shell has a console of its own, so whether its colours came back cannot be seen
    // here; the test from cmd.exe shows that for a run that ends normally.)
    const auto grid = pane.cells();
    ASSERT_EQ(grid.size(), static_cast<std::size_t>(rows));
    expect_rows(grid, 1, 17, normal_run_screen, normal_run_colours, wine);
    EXPECT_NE(pane.plain().find("system#"), std::string::npos);
}

// The option command line paints nothing; Ctrl-C while a picture is half written leaves the old
// pictures and no temporary.
TEST_F(WineScreenInTmux, CtrlCDuringAnOptionRunLeavesTheOldPictures) {
    ASSERT_EQ(::mkfifo((dir / "feed").c_str(), 0600), 0);
    dir.write("feed.ans", "old colour");
    dir.write("feed.asc", "old plain");
    tmux_pane pane(dir, "trap : INT; " + run_and_record(" -- feed"));
    const int feed = ::open((dir / "feed").c_str(), O_WRONLY);
    ASSERT_GE(feed, 0);
    const std::string some(4000, 'x');
    ASSERT_EQ(::write(feed, some.data(), some.size()), static_cast<ssize_t>(some.size()));
    const auto temporary = [&] { return has_temporary(dir.path); };
    for (int i = 0; i < 2000 && !temporary(); ++i) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(temporary()) << "the run made no temporary";
    pane.keys("C-c");
    ASSERT_TRUE(pane.wait_until_done(dir, 10s));
    ::close(feed);
    EXPECT_EQ(dir.read(".status"), std::to_string(0xC000013A & 0xFF) + "\n");
    for (int i = 0; i < 400 && temporary(); ++i) std::this_thread::sleep_for(5ms);
    EXPECT_FALSE(temporary());
    EXPECT_EQ(dir.read("feed.ans"), "old colour");
    EXPECT_EQ(dir.read("feed.asc"), "old plain");
}

// Output or input redirected: no key wait, the report goes where the output goes, and the
// screen stays as the run left it.
struct redirected_run {
    const char* name;
    const char* redirection;
    bool report_in_file; // the report in out.txt, else on the screen below the run
};

void PrintTo(const redirected_run& r, std::ostream* out) {
    *out << r.name;
}

class WineScreenRedirected : public tmux_test,
                             public ::testing::WithParamInterface<redirected_run> {};

TEST_P(WineScreenRedirected, ShowsTheReportWithoutAKeyWaitAndTheScreenStays) {
    const redirected_run& r = GetParam();
    dir.write("REPORT.TXT", "\x1a");
    tmux_pane pane(dir, run_and_record(std::string(" report ") + r.redirection));
    ASSERT_TRUE(pane.wait_until_done(dir, 30s)) << "waited for a key, " << r.redirection;
    EXPECT_EQ(dir.read(".status"), "62\n");
    if (r.report_in_file) {
        EXPECT_TRUE(is_report(dir.read("out.txt"), "Input past end of file"))
            << dir.read("out.txt");
    }
    const auto grid = pane.cells();
    ASSERT_EQ(grid.size(), static_cast<std::size_t>(rows));
    expect_rows(grid, 1, 17, normal_run_screen, normal_run_colours, wine);
    if (!r.report_in_file) {
        EXPECT_EQ(row_text(grid, 18).substr(0, report_head.size()), report_head);
    }
    EXPECT_EQ(pane.plain().find("Hit any key"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Redirections, WineScreenRedirected,
                         ::testing::Values(redirected_run{"OutputToAFile", "> out.txt", true},
                                           redirected_run{"InputFromNull", "< /dev/null", false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace fanfoldr::e2e

namespace fanfoldr::e2e {
namespace {

// A console whose code page is UTF-8 (chcp 65001) gets --stdout's picture in UTF-8 by the
// default encoding: the furniture in Unicode, the text its own characters.
TEST_F(WineScreenInTmux, StdoutToAConsoleOfEachCodePage) {
    dir.write("m.txt", "CJK: \xE4\xB8\xAD\xE6\x96\x87 Greek: \xCE\xB1\xCE\xB2\n");
    std::string exe = "Z:" + std::string(FANFOLDR_BINARY);
    std::replace(exe.begin(), exe.end(), '/', '\\');
    std::string under_wine;
    for (const std::string& word : launcher()) under_wine += "'" + word + "' ";
    tmux_pane pane(dir, "export LC_ALL=C.UTF-8; " + under_wine + "cmd.exe /c 'chcp 65001 > nul & " +
                            exe +
                            " --width=20 --quiet --stdout=asc -- m.txt'; : > .done; sleep 60");
    ASSERT_TRUE(pane.wait_until_done(dir, 30s));
    const auto grid = pane.cells();
    EXPECT_EQ(
        row_text(grid, 1), "\u250c\u2500\u2500\u2500\u252c" + [] {
            std::string rule;
            for (int i = 0; i < 20; ++i) rule += "\u2500";
            return rule;
        }() + "\u252c\u2500\u2500\u2500\u2510");
    EXPECT_EQ(row_text(grid, 2),
              "\u2502   |CJK: \xE4\xB8\xAD\xE6\x96\x87 Greek: \xCE\xB1\xCE\xB2 |   \u2502");
}

} // namespace
} // namespace fanfoldr::e2e
