// fanfoldr.exe painting a real console: tmux runs it under Wine in an 80x25 window, Wine's
// console turns the cells into the terminal's colours, and the pane is read back. Wine sends
// light grey on black as the terminal's default colours, so those are read as such.
#include "e2e/tmux.hpp"
#include "screen/drawn_screens.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>

namespace fanfoldr::e2e {
namespace {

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
    EXPECT_EQ(dir.read("REPORT.ASC").size(), 81u * 7);
}

// Run from cmd.exe, the console outlives the program: what cmd.exe writes next shows where the
// run left the cursor, and that the console's own colours are back.
TEST_F(WineScreenInTmux, FromCmdTheCursorStaysAndTheColoursComeBack) {
    dir.write("REPORT.TXT", report_source);
    std::string exe = "Z:" + std::string(FANFOLDR_EXE);
    std::replace(exe.begin(), exe.end(), '/', '\\');
    tmux_pane pane(dir, "'" + std::string(FANFOLDR_WINE_RUN) + "' cmd.exe /c '" + exe +
                            " report & echo #%errorlevel%'; : > .done; sleep 60");
    ASSERT_TRUE(pane.wait_until_done(dir, 30s));
    auto grid = pane.cells();
    ASSERT_EQ(grid.size(), static_cast<std::size_t>(rows));
    EXPECT_EQ(row_text(grid, 23), "#0");
    EXPECT_EQ(grid[22][0].foreground, 39) << "attributes not restored at the end";
    EXPECT_EQ(grid[22][0].background, 49);
    grid[22][0] = grid[22][1] = cell{" ", 39, 49};
    expect_rows(grid, 1, rows, normal_run_screen, normal_run_colours, wine);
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
    std::this_thread::sleep_for(600ms);
    EXPECT_FALSE(dir.exists(".status")) << "no key wait";
    ASSERT_TRUE(pane.press_keys_until_done(dir));
    EXPECT_EQ(dir.read(".status"), "62\n");

    const auto grid = pane.cells();
    ASSERT_EQ(grid.size(), static_cast<std::size_t>(rows));
    expect_rows(grid, 1, 17, normal_run_screen, normal_run_colours, wine);
    expect_report_and_prompt(grid, wine);
}

TEST_F(WineScreenInTmux, CtrlCDuringTheKeyWaitEndsTheRunAsWindowsDoes) {
    dir.write("REPORT.TXT", "\x1a");
    // The terminal sends the pane's shell SIGINT too; like cmd.exe, it stays to see the status.
    tmux_pane pane(dir, "trap : INT; " + run_and_record(" report", "; printf '#'"));
    ASSERT_TRUE(pane.wait_for_text("Hit any key to return to system", 30s));
    std::this_thread::sleep_for(600ms);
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
    auto temporary = [&] {
        for (const auto& entry : std::filesystem::directory_iterator(dir.path))
            if (entry.path().filename().string().starts_with(".fanfoldr")) return true;
        return false;
    };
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

TEST_F(WineScreenInTmux, RedirectedOutputGetsOnlyTheReportAndTheScreenStays) {
    dir.write("REPORT.TXT", "\x1a");
    tmux_pane pane(dir, run_and_record(" report > out.txt"));
    ASSERT_TRUE(pane.wait_until_done(dir, 30s)) << "waited for a key with output redirected";
    EXPECT_EQ(dir.read(".status"), "62\n");
    EXPECT_TRUE(is_report(dir.read("out.txt"), "Input past end of file")) << dir.read("out.txt");
    const auto grid = pane.cells();
    ASSERT_EQ(grid.size(), static_cast<std::size_t>(rows));
    expect_rows(grid, 1, 17, normal_run_screen, normal_run_colours, wine);
    EXPECT_EQ(pane.plain().find("Hit any key"), std::string::npos);
}

TEST_F(WineScreenInTmux, InputFromNullShowsTheReportWithoutAKeyWait) {
    dir.write("REPORT.TXT", "\x1a");
    tmux_pane pane(dir, run_and_record(" report < /dev/null"));
    ASSERT_TRUE(pane.wait_until_done(dir, 30s)) << "waited for a key with input redirected";
    EXPECT_EQ(dir.read(".status"), "62\n");
    const auto grid = pane.cells();
    ASSERT_EQ(grid.size(), static_cast<std::size_t>(rows));
    expect_rows(grid, 1, 17, normal_run_screen, normal_run_colours, wine);
    EXPECT_EQ(row_text(grid, 18).substr(0, report_head.size()), report_head);
    EXPECT_EQ(pane.plain().find("Hit any key"), std::string::npos);
}

} // namespace
} // namespace fanfoldr::e2e
