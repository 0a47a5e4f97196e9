// The real binary on a real terminal: tmux runs it in an 80x25 window, and the pane is read
// back with its colours and cursor.
#include "e2e/tmux.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fanfoldr::e2e {
namespace {

using fanfoldr::testing::normal_run_colours;
using fanfoldr::testing::normal_run_screen;
using fanfoldr::testing::usage_colours;
using fanfoldr::testing::usage_screen;

using ScreenInTmux = tmux_test;

TEST_F(ScreenInTmux, NormalRunWithWarningMatchesTheDrawnScreen) {
    dir.write("REPORT.TXT", report_source);
    // The shell's next output shows where the run left the cursor, and in which colours.
    tmux_pane pane(dir, run_and_record(" report", "; printf '#'"));
    ASSERT_TRUE(pane.wait_until_done(dir));
    EXPECT_EQ(dir.read(".status"), "0\n");
    auto grid = pane.cells();
    // The size checks must abort the test, since the code below indexes the grid directly.
    ASSERT_EQ(grid.size(), static_cast<std::size_t>(rows));
    for (const auto& line : grid) ASSERT_EQ(line.size(), static_cast<std::size_t>(columns));
    // The grid counts from 0, so this is the first cell of row 23, where the shell's "#" landed.
    EXPECT_EQ(grid[22][0].glyph, "#");
    // 39 and 49 are the SGR codes for the terminal's default foreground and background; any other
    // value means the run's last colours leaked into the shell.
    EXPECT_EQ(grid[22][0].foreground, 39) << "attributes not reset at the end";
    EXPECT_EQ(grid[22][0].background, 49);
    // Column first, then row, both from 0: one cell to the right of the "#".
    EXPECT_EQ(pane.cursor(), "1,22\n");
    // The "#" belongs to the shell, not to the run, so a white-on-black blank takes its place
    // before all the rows are compared with the drawn screen.
    grid[22][0] = cell{" ", 37, 40};
    expect_rows(grid, 1, rows, normal_run_screen, normal_run_colours);
    EXPECT_TRUE(dir.exists("REPORT.ANS"));
    EXPECT_TRUE(dir.exists("REPORT.ASC"));
}

TEST_F(ScreenInTmux, UsageScreenMatchesTheDrawnScreen) {
    tmux_pane pane(dir, run_and_record("", "; printf '#'"));
    ASSERT_TRUE(pane.wait_until_done(dir));
    EXPECT_EQ(dir.read(".status"), "1\n");
    auto grid = pane.cells();
    ASSERT_EQ(grid.size(), static_cast<std::size_t>(rows));
    for (const auto& line : grid) ASSERT_EQ(line.size(), static_cast<std::size_t>(columns));
    EXPECT_EQ(grid[21][0].glyph, "#");
    EXPECT_EQ(grid[21][0].foreground, 39) << "attributes not reset at the end";
    EXPECT_EQ(pane.cursor(), "1,21\n");
    grid[21][0] = cell{" ", 37, 40};
    // The usage screen shares its title rows with the normal run, so the expected colours are that
    // run's up to its "\n 12" label, followed by those of the usage part.
    const std::string title_colours(normal_run_colours.substr(0, normal_run_colours.find("\n 12")));
    expect_rows(grid, 1, rows, usage_screen, title_colours + std::string(usage_colours));
}

// A whole name typed into the DOS tail: its usage screen as ever, and the hint on the row where
// the screen left the cursor, in the terminal's own colours.
TEST_F(ScreenInTmux, AWholeNameGetsTheUsageScreenThenTheHintRow) {
    dir.write("notes.txt", "text\n");
    tmux_pane pane(dir, run_and_record(" notes.txt", "; printf '#'"));
    ASSERT_TRUE(pane.wait_until_done(dir));
    EXPECT_EQ(dir.read(".status"), "1\n");
    auto grid = pane.cells();
    ASSERT_EQ(grid.size(), static_cast<std::size_t>(rows));
    // row_text counts rows from 1, unlike the grid's own index: row 22 here is grid[21].
    EXPECT_EQ(row_text(grid, 22),
              "fanfoldr: to convert a file by its whole name: fanfoldr -- notes.txt");
    EXPECT_EQ(row_text(grid, 23), "#");
    const std::string title_colours(normal_run_colours.substr(0, normal_run_colours.find("\n 12")));
    // Stops at row 21, because the hint and the "#" fill the two rows below it.
    expect_rows(grid, 1, 21, usage_screen, title_colours + std::string(usage_colours));
    // The two dot files come from the recorded command; apart from them only the source is there,
    // so the refused name made no pictures.
    EXPECT_EQ(entries(dir), (std::vector<std::string>{".done", ".status", "notes.txt"}));
}

TEST_F(ScreenInTmux, FatalReportThenKeyPromptEndsOnAKey) {
    // The literal is split because a hex escape takes every hex digit that follows: unsplit, the
    // "af" of "after" would join \x1a.
    dir.write("REPORT.TXT", "\x1a"
                            "after the end mark\r\n");
    // stty -g prints the terminal modes as one comparable string, so saving it before and after
    // the run shows whether the key wait put them back.
    tmux_pane pane(dir, "stty -g > .before; " + run_and_record(" report", "; stty -g > .after"));
    ASSERT_TRUE(pane.wait_for_text("Hit any key to return to system"));
    // The prompt's text can appear before the program starts to read, so a key is sent only once
    // the read is under way; the status file, written after the run ends, must not exist yet.
    ASSERT_TRUE(pane.wait_until_reading_a_key()) << "no key wait";
    EXPECT_FALSE(dir.exists(".status")) << "no key wait";
    ASSERT_TRUE(pane.press_keys_until_done(dir));
    EXPECT_EQ(dir.read(".status"), "62\n");
    EXPECT_EQ(dir.read(".after"), dir.read(".before")) << "terminal modes not restored";

    const auto grid = pane.cells();
    ASSERT_EQ(grid.size(), static_cast<std::size_t>(rows));
    expect_rows(grid, 1, 17, normal_run_screen, normal_run_colours);
    expect_report_and_prompt(grid);
    // Column 0 of row 21, counted from 0 as row 20.
    EXPECT_EQ(pane.cursor(), "0,20\n");
}

TEST_F(ScreenInTmux, RedirectedOutputGetsOnlyTheReportAndTheScreenStays) {
    // The end mark is the very first byte, so there is no text before it and the run ends with the
    // report.
    dir.write("REPORT.TXT", "\x1a");
    tmux_pane pane(dir, run_and_record(" report > out.txt"));
    ASSERT_TRUE(pane.wait_until_done(dir)) << "waited for a key with output redirected";
    EXPECT_EQ(dir.read(".status"), "62\n");
    EXPECT_TRUE(is_report(dir.read("out.txt"), "Input past end of file")) << dir.read("out.txt");
    // Standard output went to out.txt, yet the pane must still show the drawn screen; the expected
    // text is cut before its "\n 18" label, as the report is in the file instead.
    const auto grid = pane.cells();
    ASSERT_EQ(grid.size(), static_cast<std::size_t>(rows));
    expect_rows(grid, 1, rows, normal_run_screen.substr(0, normal_run_screen.find("\n 18")),
                normal_run_colours.substr(0, normal_run_colours.find("\n 20")));
    EXPECT_EQ(pane.plain().find("Hit any key"), std::string::npos);
}

TEST_F(ScreenInTmux, InputFromNullShowsTheReportWithoutAKeyWait) {
    dir.write("REPORT.TXT", "\x1a");
    // Output is still the terminal here, so the report shows on the pane, but /dev/null can give
    // no key and the run must end by itself.
    tmux_pane pane(dir, run_and_record(" report < /dev/null"));
    ASSERT_TRUE(pane.wait_until_done(dir)) << "waited for a key with input redirected";
    EXPECT_EQ(dir.read(".status"), "62\n");
    const auto grid = pane.cells();
    ASSERT_EQ(grid.size(), static_cast<std::size_t>(rows));
    expect_rows(grid, 1, 17, normal_run_screen, normal_run_colours);
    // Only the start of the row is compared, over the length of report_head.
    EXPECT_EQ(row_text(grid, 18).substr(0, report_head.size()), report_head);
    for (int r = 19; r <= rows; ++r) EXPECT_EQ(row_text(grid, r), "") << "row " << r;
    EXPECT_EQ(pane.plain().find("Hit any key"), std::string::npos);
    // Row 18 counted from 0 is row 19, the line just below the report.
    EXPECT_EQ(pane.cursor(), "0,18\n");
}

} // namespace
} // namespace fanfoldr::e2e
