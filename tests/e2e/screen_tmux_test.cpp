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
using fanfoldr::testing::parse_drawing;
using fanfoldr::testing::trim_right;
using fanfoldr::testing::usage_colours;
using fanfoldr::testing::usage_screen;

std::string row_text(const std::vector<std::vector<cell>>& grid, int row) {
    std::string text;
    for (const cell& c : grid.at(static_cast<std::size_t>(row - 1))) text += c.glyph;
    return trim_right(text);
}

// Colour letters as in the drawn maps: W/w bright white, Y/y yellow, blank for light grey,
// all on black; ? for anything else.
std::string row_colours(const std::vector<std::vector<cell>>& grid, int row) {
    std::string letters;
    for (const cell& c : grid.at(static_cast<std::size_t>(row - 1))) {
        const bool blank = c.glyph == " ";
        char letter = '?';
        if (c.background == 40 && c.foreground == 97) letter = blank ? 'w' : 'W';
        if (c.background == 40 && c.foreground == 93) letter = blank ? 'y' : 'Y';
        if (c.background == 40 && c.foreground == 37 && blank) letter = ' ';
        letters += letter;
    }
    return trim_right(letters);
}

// Rows first to last against a drawing and its colour map; rows not drawn are blank.
void expect_rows(const std::vector<std::vector<cell>>& grid, int first, int last,
                 std::string_view drawing, std::string_view colours) {
    const auto text = parse_drawing(drawing);
    const auto map = parse_drawing(colours);
    for (int r = first; r <= last; ++r) {
        const auto drawn = text.find(r);
        EXPECT_EQ(row_text(grid, r), drawn == text.end() ? "" : drawn->second) << "row " << r;
        const auto mapped = map.find(r);
        EXPECT_EQ(row_colours(grid, r), mapped == map.end() ? "" : mapped->second)
            << "colours of row " << r;
    }
}

const std::string long_line(75, 'x');
const std::string report_source =
    "short\r\n" + long_line + "\r\n" + long_line + "\r\nok\r\n" + long_line + "\r\n";
const std::string report_head = "Input past end of file in module FANFOLDR at address ";

class ScreenInTmux : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!tmux_installed()) GTEST_SKIP() << "tmux is not installed";
    }
    scratch_dir dir;
};

TEST_F(ScreenInTmux, NormalRunWithWarningMatchesTheDrawnScreen) {
    dir.write("REPORT.TXT", report_source);
    // The shell's next output shows where the run left the cursor, and in which colours.
    tmux_pane pane(dir, run_and_record(" report", "; printf '#'"));
    ASSERT_TRUE(pane.wait_until_done(dir));
    EXPECT_EQ(dir.read(".status"), "0\n");
    auto grid = pane.cells();
    ASSERT_EQ(grid.size(), static_cast<std::size_t>(rows));
    for (const auto& line : grid) ASSERT_EQ(line.size(), static_cast<std::size_t>(columns));
    EXPECT_EQ(grid[22][0].glyph, "#");
    EXPECT_EQ(grid[22][0].foreground, 39) << "attributes not reset at the end";
    EXPECT_EQ(grid[22][0].background, 49);
    EXPECT_EQ(pane.cursor(), "1,22\n");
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
    EXPECT_EQ(grid[21][0].glyph, "#");
    EXPECT_EQ(grid[21][0].foreground, 39) << "attributes not reset at the end";
    EXPECT_EQ(pane.cursor(), "1,21\n");
    grid[21][0] = cell{" ", 37, 40};
    const std::string title_colours(normal_run_colours.substr(0, normal_run_colours.find("\n 12")));
    expect_rows(grid, 1, rows, usage_screen, title_colours + std::string(usage_colours));
}

TEST_F(ScreenInTmux, FatalReportThenKeyPromptEndsOnAKey) {
    dir.write("REPORT.TXT", "\x1a"
                            "after the end mark\r\n");
    tmux_pane pane(dir, "stty -g > .before; " + run_and_record(" report", "; stty -g > .after"));
    ASSERT_TRUE(pane.wait_for_text("Hit any key to return to system"));
    std::this_thread::sleep_for(600ms);
    EXPECT_FALSE(dir.exists(".status")) << "no key wait";
    // A key pressed during the short pause is discarded; press again until one counts.
    for (int tries = 0; tries < 10 && !dir.exists(".done"); ++tries) {
        pane.keys("x");
        pane.wait_until_done(dir, 1s);
    }
    ASSERT_TRUE(dir.exists(".done"));
    EXPECT_EQ(dir.read(".status"), "62\n");
    EXPECT_EQ(dir.read(".after"), dir.read(".before")) << "terminal modes not restored";

    const auto grid = pane.cells();
    ASSERT_EQ(grid.size(), static_cast<std::size_t>(rows));
    expect_rows(grid, 1, 17, normal_run_screen, normal_run_colours);
    // The report starts where the console cursor stood, in the colours last set.
    const std::string report = row_text(grid, 18);
    EXPECT_EQ(report.substr(0, report_head.size()), report_head);
    EXPECT_EQ(report.size(), report_head.size() + 9);
    EXPECT_EQ(row_colours(grid, 18),
              "YYYYYyYYYYyYYYyYYyYYYYyYYyYYYYYYyYYYYYYYYyYYyYYYYYYYy" + std::string(9, 'Y'));
    EXPECT_EQ(row_text(grid, 19), "");
    EXPECT_EQ(row_text(grid, 20), "Hit any key to return to system"); // the key is not echoed
    for (int r = 21; r <= rows; ++r) EXPECT_EQ(row_text(grid, r), "") << "row " << r;
    EXPECT_EQ(pane.cursor(), "0,20\n");
}

TEST_F(ScreenInTmux, RedirectedOutputGetsOnlyTheReportAndTheScreenStays) {
    dir.write("REPORT.TXT", "\x1a");
    tmux_pane pane(dir, run_and_record(" report > out.txt"));
    ASSERT_TRUE(pane.wait_until_done(dir)) << "waited for a key with output redirected";
    EXPECT_EQ(dir.read(".status"), "62\n");
    EXPECT_TRUE(is_report(dir.read("out.txt"), "Input past end of file")) << dir.read("out.txt");
    const auto grid = pane.cells();
    ASSERT_EQ(grid.size(), static_cast<std::size_t>(rows));
    expect_rows(grid, 1, rows, normal_run_screen.substr(0, normal_run_screen.find("\n 18")),
                normal_run_colours.substr(0, normal_run_colours.find("\n 20")));
    EXPECT_EQ(pane.plain().find("Hit any key"), std::string::npos);
}

TEST_F(ScreenInTmux, InputFromNullShowsTheReportWithoutAKeyWait) {
    dir.write("REPORT.TXT", "\x1a");
    tmux_pane pane(dir, run_and_record(" report < /dev/null"));
    ASSERT_TRUE(pane.wait_until_done(dir)) << "waited for a key with input redirected";
    EXPECT_EQ(dir.read(".status"), "62\n");
    const auto grid = pane.cells();
    ASSERT_EQ(grid.size(), static_cast<std::size_t>(rows));
    expect_rows(grid, 1, 17, normal_run_screen, normal_run_colours);
    EXPECT_EQ(row_text(grid, 18).substr(0, report_head.size()), report_head);
    for (int r = 19; r <= rows; ++r) EXPECT_EQ(row_text(grid, r), "") << "row " << r;
    EXPECT_EQ(pane.plain().find("Hit any key"), std::string::npos);
    EXPECT_EQ(pane.cursor(), "0,18\n");
}

} // namespace
} // namespace fanfoldr::e2e
