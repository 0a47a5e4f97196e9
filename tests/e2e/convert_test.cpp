/*
 * Converts whole files with the program and checks the size of both pictures and, for a very long
 * source, the bytes of single rows.
 */
#include "e2e/harness.hpp"

#include <gtest/gtest.h>

#include <string>

namespace fanfoldr::e2e {
namespace {

TEST(Convert, NormalRunWritesBothPicturesAndNothingOnStdout) {
    scratch_dir dir;
    dir.write("NOTES.TXT", "Hello\r\nWorld\r\n");
    const run_result r = run(dir, {"NOTES"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir.read("NOTES.ANS").size(), hello_ans);
    EXPECT_EQ(dir.read("NOTES.ASC").size(), hello_asc);
    EXPECT_EQ(dir.read("NOTES.TXT"), "Hello\r\nWorld\r\n");
}

TEST(Convert, ExistingLongerPicturesAreReplacedWhole) {
    scratch_dir dir;
    // One line without a line end still counts as a line.
    dir.write("NOTES.TXT", "x");
    dir.write("NOTES.ANS", std::string(5000, 'a'));
    dir.write("NOTES.ASC", std::string(5000, 'a'));
    EXPECT_EQ(run(dir, {"NOTES"}).status, 0);
    EXPECT_EQ(dir.read("NOTES.ANS").size(), converted(1).ans);
    EXPECT_EQ(dir.read("NOTES.ASC").size(), converted(1).asc);
}

TEST(Convert, FortyThousandLinesKeepTheirPeriodAndCount) {
    scratch_dir dir;
    // 40000 lies past 32767, the top of a signed 16-bit integer, so a line counter that wrapped
    // there would spoil the rows checked below.
    const std::size_t count = 40000;
    dir.write("BIG.TXT", lines(count, std::string(70, 'x')));
    const run_result r = run(dir, {"BIG"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string asc = dir.read("BIG.ASC");
    const std::string ans = dir.read("BIG.ANS");
    // The sizes are asserted first because substr throws when its start lies past the end.
    ASSERT_EQ(asc.size(), converted(count).asc);
    ASSERT_EQ(ans.size(), converted(count).ans);
    // Line 32768 is even (holes) and not a multiple of 5 (cyan); line 32770 is white.
    EXPECT_EQ(asc.substr(81 * 32768, 5), "\xb3 o |");
    EXPECT_EQ(ans.substr(110 + 109 * 32767 + 13, 8), "\x1b[30;46m");
    EXPECT_EQ(ans.substr(110 + 109 * 32769 + 13, 8), "\x1b[30;47m");
}

} // namespace
} // namespace fanfoldr::e2e
