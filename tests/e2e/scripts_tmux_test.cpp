// The UTF-8 sheet in a UTF-8 terminal: tmux lays out the multi-script text's picture, from
// standard output and from the file, with its right-hand edge in the same column on every row.
#include "e2e/multi_script.hpp"
#include "e2e/tmux.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fanfoldr::e2e {
namespace {

class ScriptsInTmux : public tmux_test, public ::testing::WithParamInterface<const char*> {};

// After the picture, a '#' is written at column 79 of each of its rows: it takes the place of
// the right-hand edge only where tmux has put that edge in column 79, as the sheet's cells say.
TEST_P(ScriptsInTmux, EveryRowEndsInTheSameColumn) {
    dir.write("multi.txt", multi_source());
    const std::vector<std::string> rows = multi_sheet_rows();
    std::string marks;
    for (std::size_t r = 1; r <= rows.size(); ++r)
        marks += "printf '\\033[" + std::to_string(r) + ";79H#'; ";
    const tmux_pane pane(dir, "export LC_ALL=C.UTF-8; " + program_words() + GetParam() +
                                  "; echo $? > .status; " + marks + ": > .done; sleep 60");
    ASSERT_TRUE(pane.wait_until_done(dir));
    EXPECT_EQ(dir.read(".status"), "0\n");
    const auto grid = pane.cells();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::string& row = rows[r];
        // The edge is the row's last character, three bytes of UTF-8.
        EXPECT_EQ(row_text(grid, static_cast<int>(r + 1)), row.substr(0, row.size() - 3) + "#")
            << "row " << r + 1;
    }
    // The text column on its bars: row 2 is line 1, on cyan; line 5 on white.
    EXPECT_EQ(grid.at(1).at(6).background, 46);
    EXPECT_EQ(grid.at(5).at(6).background, 47);
    EXPECT_EQ(grid.at(1).at(0).background, 47);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, ScriptsInTmux,
    ::testing::Values("--quiet --truncate --stdout=ans -- multi.txt",
                      "--quiet --truncate --output-encoding=utf-8 -- multi.txt && cat multi.ans"),
    [](const auto& info) { return info.index == 0 ? "StdoutInAUtf8Terminal" : "CatOfTheFile"; });

} // namespace
} // namespace fanfoldr::e2e
