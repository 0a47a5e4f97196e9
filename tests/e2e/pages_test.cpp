// Pages of the option command line: the perforation rows between them, drawn here byte for byte
// from the rule (the top edge with crossings, every rule at an even place a blank), in both
// pictures and the page, with the bars and holes going on across them.
#include "e2e/harness.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <string>
#include <vector>

namespace fanfoldr::e2e {
namespace {

// The plain picture's rows at a text column of 20, in code page 437.
const std::string top = "\xda\xc4\xc4\xc4\xc2" + std::string(20, '\xc4') + "\xc2\xc4\xc4\xc4\xbf";
const std::string perforation = "\xc3\xc4 \xc4\xc5" // places 0 to 4
                                "\xc4 \xc4 \xc4 \xc4 \xc4 \xc4 \xc4 \xc4 \xc4 \xc4 " // 5 to 24
                                "\xc5 \xc4 \xb4";                                    // 25 to 29
const std::string bottom =
    "\xc0\xc4\xc4\xc4\xc1" + std::string(20, '\xc4') + "\xc1\xc4\xc4\xc4\xd9";

// Paper line n with this text: a hole on every even line.
std::string line(int n, const std::string& text) {
    const std::string padded = text + std::string(20 - text.size(), ' ');
    return n % 2 == 0 ? "\xb3 o |" + padded + "| o \xb3" : "\xb3   |" + padded + "|   \xb3";
}

std::string rows(const std::vector<std::string>& each) {
    std::string picture;
    for (const std::string& row : each) picture += row + "\r\n";
    return picture;
}

std::string numbers(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += std::to_string(i) + "\n";
    return text;
}

TEST(Pages, PerforationEveryNLinesAndTheLastPageEndsWithTheText) {
    struct row {
        std::vector<std::string> options;
        std::string text;
        std::string asc;
    };
    const std::string wide(50, 'w');
    const row rows_of[] = {
        // Five lines on pages of two: two perforations, the last page one line long.
        {{"--page-length=2"},
         numbers(5),
         rows({top, line(1, "1"), line(2, "2"), perforation, line(3, "3"), line(4, "4"),
               perforation, line(5, "5"), bottom})},
        // A text that fills its last page has no perforation after it.
        {{"--page-length=2"},
         numbers(4),
         rows({top, line(1, "1"), line(2, "2"), perforation, line(3, "3"), line(4, "4"), bottom})},
        // Pages of one line.
        {{"--page-length=1"},
         numbers(3),
         rows({top, line(1, "1"), perforation, line(2, "2"), perforation, line(3, "3"), bottom})},
        // A wrapped line goes on over the perforation.
        {{"--page-length=2"},
         "a\n" + wide + "\n",
         rows({top, line(1, "a"), line(2, wide.substr(0, 20)), perforation,
               line(3, wide.substr(20, 20)), line(4, wide.substr(40)), bottom})},
        // Cut lines and the command tail's reading are paged alike.
        {{"--page-length=2", "--truncate"},
         "a\n" + wide + "\nc\n",
         rows({top, line(1, "a"), line(2, wide.substr(0, 20)), perforation, line(3, "c"), bottom})},
        {{"--page-length=2", "--dos-text"},
         "a\r\nb\r\nc\r\n",
         rows({top, line(1, "a"), line(2, "b"), perforation, line(3, "c"), bottom})},
        // A form feed ends its page: the rest of it blank paper lines, the text after it on
        // the next page; mid-line, at a line's start, doubled, first in the file, in a line of
        // its own (which makes no paper line) and last, after which nothing follows.
        {{"--page-length=3"},
         "\fa\fb\n\fc\f\fd\n\f\ne\f",
         rows({top, line(1, "a"), line(2, ""), line(3, ""), perforation, line(4, "b"), line(5, ""),
               line(6, ""), perforation, line(7, "c"), line(8, ""), line(9, ""), perforation,
               line(10, "d"), line(11, ""), line(12, ""), perforation, line(13, "e"), bottom})},
        // A form feed on a full page, or on a page with no line yet, adds no page.
        {{"--page-length=2"},
         "a\nb\n\f\n\fc\n",
         rows({top, line(1, "a"), line(2, "b"), perforation, line(3, "c"), bottom})},
        // Tab stops count from the form feed; a wrapped part goes on over the pages.
        {{"--page-length=2"},
         "ab\f\tx\n" + wide + "\n",
         rows({top, line(1, "ab"), line(2, ""), perforation, line(3, "        x"),
               line(4, wide.substr(0, 20)), perforation, line(5, wide.substr(20, 20)),
               line(6, wide.substr(40)), bottom})},
        // With no page length a form feed is a perforation where it stands.
        {{"--page-length=0"},
         "\fa\fb\n\f\nc\f",
         rows({top, line(1, "a"), perforation, line(2, "b"), perforation, line(3, "c"), bottom})},
        // The command tail's reading keeps a form feed as its character.
        {{"--page-length=0", "--dos-text"},
         "a\fb\r\n",
         rows({top,
               line(1, "a\x0c"
                       "b"),
               bottom})},
        // One continuous sheet.
        {{"--page-length=0"},
         numbers(3),
         rows({top, line(1, "1"), line(2, "2"), line(3, "3"), bottom})},
    };
    for (const row& r : rows_of) {
        scratch_dir dir;
        dir.write("notes.txt", r.text);
        std::vector<std::string> args = r.options;
        for (const char* arg : {"--width=20", "--quiet", "--", "notes.txt"}) args.push_back(arg);
        const run_result run_of = run(dir, args);
        ASSERT_EQ(run_of.status, 0) << run_of.err;
        EXPECT_EQ(dir.read("notes.asc"), r.asc) << r.options[0] << " " << r.text;
    }
}

// In UTF-8 pictures the perforation is the same row in Unicode's box characters.
TEST(Pages, PerforationInUtf8Pictures) {
    scratch_dir dir;
    dir.write("notes.txt", numbers(3));
    ASSERT_EQ(
        run(dir, {"--output-encoding=utf-8", "--width=20", "--page-length=2", "--", "notes.txt"})
            .status,
        0);
    const std::string asc = dir.read("notes.asc");
    const std::string row = "├─ ─┼─ ─ ─ ─ ─ ─ ─ ─ ─ ─ ┼ ─ ┤\r\n";
    EXPECT_NE(asc.find("│ o |2                   | o │\r\n" + row + "│   |3 "), std::string::npos)
        << asc;
    // A form feed's blank paper lines, cut or wrapped alike.
    dir.write("feed.txt", "1\f2\n");
    for (const char* lines : {"--truncate", "--quiet"}) {
        ASSERT_EQ(run(dir, {"--output-encoding=utf-8", lines, "--width=20", "--page-length=2", "--",
                            "feed.txt"})
                      .status,
                  0);
        EXPECT_EQ(dir.read("feed.asc"), "┌───┬"
                                        "────────────────────┬───┐\r\n"
                                        "│   |1                   |   │\r\n"
                                        "│ o |                    | o │\r\n" +
                                            row +
                                            "│   |2                   |   │\r\n"
                                            "└───┴────────────────────┴───┘\r\n")
            << lines;
    }
}

// The colour picture's perforation in the edges' colours, and its lines with the bars they would
// have without it.
TEST(Pages, ColourPictureHasThePerforationInTheEdgesColours) {
    scratch_dir dir;
    dir.write("notes.txt", numbers(6));
    ASSERT_EQ(run(dir, {"--width=20", "--page-length=4", "--", "notes.txt"}).status, 0);
    const std::string grey = "\x1b[30;47m";
    const std::string cyan = "\x1b[30;46m";
    const auto colour_line = [&](int n) {
        const std::string text = std::to_string(n) + std::string(19, ' ');
        const bool hole = n % 2 == 0;
        return grey + (hole ? "\xb3 o |" : "\xb3   |") + (n % 5 != 0 ? cyan : grey) + text + grey +
               (hole ? "| o \xb3" : "|   \xb3") + "\x1b[0m\r\n";
    };
    std::string expected = grey + top + "\x1b[0m\r\n";
    for (int n = 1; n <= 4; ++n) expected += colour_line(n);
    expected += grey + perforation + "\x1b[0m\r\n";
    for (int n = 5; n <= 6; ++n) expected += colour_line(n);
    // The bottom edge, as any paper line, on the bar of its place: line 7's.
    expected += grey + "\xc0\xc4\xc4\xc4\xc1" + cyan + std::string(20, '\xc4') + grey +
                "\xc1\xc4\xc4\xc4\xd9\x1b[0m\r\n";
    EXPECT_EQ(dir.read("notes.ans"), expected);
}

// At the usual 66 lines a text of 66 lines or fewer has the pictures it had before pages;
// 133 lines make three pages, the holes' and bars' rhythm unbroken.
TEST(Pages, SixtySixLinesAPageByDefault) {
    scratch_dir dir;
    dir.write("short.txt", numbers(66));
    dir.write("long.txt", numbers(133));
    ASSERT_EQ(run(dir, {"--", "short.txt", "long.txt"}).status, 0);
    const std::string short_asc = dir.read("short.asc");
    const std::string short_ans = dir.read("short.ans");
    EXPECT_EQ(short_asc.size(), 68u * 81);
    ASSERT_EQ(run(dir, {"--page-length=0", "--", "short.txt"}).status, 0);
    EXPECT_EQ(dir.read("short.asc"), short_asc);
    EXPECT_EQ(dir.read("short.ans"), short_ans);
    const std::string asc = dir.read("long.asc");
    ASSERT_EQ(asc.size(), (1u + 133 + 2 + 1) * 81);
    const auto row = [&](std::size_t n) { return asc.substr(n * 81, 79); };
    for (const std::size_t at : {67u, 134u}) {
        EXPECT_EQ(row(at).substr(0, 5), "\xc3\xc4 \xc4\xc5") << at;
        EXPECT_EQ(row(at).substr(74), "\xc5\xc4 \xc4\xb4") << at;
    }
    EXPECT_EQ(row(66).substr(0, 8), "\xb3 o |66 ");
    EXPECT_EQ(row(68).substr(0, 8), "\xb3   |67 ");
    EXPECT_EQ(row(69).substr(0, 8), "\xb3 o |68 ");
    EXPECT_EQ(row(135).substr(0, 8), "\xb3   |133");
}

// The page draws the perforation as generated content alone, so that a copy of the page's text
// has none of it, and prints one sheet of the sheet's size a page.
TEST(Pages, PageHasThePerforationRowsAndPrintRules) {
    scratch_dir dir;
    dir.write("notes.txt", numbers(5));
    ASSERT_EQ(run(dir, {"--page-length=2", "--html", "--", "notes.txt"}).status, 0);
    const std::string page = dir.read("notes.html");
    std::size_t count = 0;
    for (std::size_t at = page.find("<p class=\"edge perforation\"><i></i></p>");
         at != std::string::npos; at = page.find("<p class=\"edge perforation\">", at + 1))
        ++count;
    EXPECT_EQ(count, 2u);
    EXPECT_NE(page.find("@page{size:7.9in 32px;margin:0}"), std::string::npos);
    EXPECT_NE(page.find(".sheet p.perforation::before{content:\"├─ ─┼\"}"), std::string::npos);
    EXPECT_NE(page.find(".sheet p.perforation::after{content:\"┼─ ─┤\"}"), std::string::npos);
    EXPECT_NE(page.find("print-color-adjust:exact"), std::string::npos);
}

// The time the header shows for a file changed at `seconds`: its local time.
std::string minute(std::time_t seconds) {
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", std::localtime(&seconds));
    return text;
}

void set_modified(const scratch_dir& dir, const std::string& name, std::time_t seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimensat(AT_FDCWD, (dir / name).c_str(), times, 0);
}

// Line numbers in six places and a blank on a source line's first paper line, seven blanks on
// its continuations; a header atop each page with a blank line after it; and all of it with
// wrapping, cutting, form feeds and pages.
TEST(Pages, LineNumbersAndHeadersCompose) {
    const std::time_t when = 1773000000; // March 2026
    const std::string time = minute(when);
    const auto header = [&](const std::string& name, int page) {
        const std::string right = "Page " + std::to_string(page);
        // A column of 40: the time from place 12, the name before it, the page at the end.
        std::string text = name + std::string(12 - name.size(), ' ') + time;
        return text + std::string(40 - text.size() - right.size(), ' ') + right;
    };
    const auto at40 = [](int n, const std::string& text) {
        const std::string padded = text + std::string(40 - text.size(), ' ');
        return n % 2 == 0 ? "\xb3 o |" + padded + "| o \xb3" : "\xb3   |" + padded + "|   \xb3";
    };
    const std::string top40 =
        "\xda\xc4\xc4\xc4\xc2" + std::string(40, '\xc4') + "\xc2\xc4\xc4\xc4\xbf";
    const std::string bottom40 =
        "\xc0\xc4\xc4\xc4\xc1" + std::string(40, '\xc4') + "\xc1\xc4\xc4\xc4\xd9";
    std::string perforation40 = "\xc3\xc4 \xc4\xc5";
    for (int place = 5; place < 45; ++place) perforation40 += place % 2 == 0 ? ' ' : '\xc4';
    perforation40 += "\xc5 \xc4 \xb4";
    const std::string text = "one\n"
                             "two words that wrap past the column's end\n"
                             "\fthree\n";
    struct row {
        std::vector<std::string> options;
        std::string name;
        std::vector<std::string> rows;
    };
    const row rows_of[] = {
        {{"--line-numbers", "--page-length=0"},
         "notes.txt",
         {top40, at40(1, "     1 one"), at40(2, "     2 two words that wrap past the"),
          at40(3, "       column's end"), perforation40, at40(4, "     3 three"), bottom40}},
        {{"--line-numbers", "--truncate", "--page-length=0"},
         "notes.txt",
         {top40, at40(1, "     1 one"), at40(2, "     2 two words that wrap past the colu"),
          perforation40, at40(3, "     3 three"), bottom40}},
        {{"--header", "--page-length=4"},
         "notes.txt",
         {top40, at40(1, header("notes.txt", 1)), at40(2, ""), at40(3, "one"),
          at40(4, "two words that wrap past the column's"), perforation40,
          at40(5, header("notes.txt", 2)), at40(6, ""), at40(7, "end"), at40(8, ""), perforation40,
          at40(9, header("notes.txt", 3)), at40(10, ""), at40(11, "three"), bottom40}},
        // A name too long for its place is shortened from its left behind "...".
        {{"--header", "--line-numbers", "--page-length=0"},
         "a-long-name.txt",
         {top40, at40(1, header("...name.txt", 1)), at40(2, ""), at40(3, "     1 one"),
          at40(4, "     2 two words that wrap past the"), at40(5, "       column's end"),
          perforation40, at40(6, "     3 three"), bottom40}},
    };
    for (const row& r : rows_of) {
        scratch_dir dir;
        dir.write(r.name, text);
        set_modified(dir, r.name, when);
        std::vector<std::string> args = r.options;
        for (const std::string& arg :
             {std::string("--width=40"), std::string("--quiet"), std::string("--"), r.name})
            args.push_back(arg);
        const run_result ran = run(dir, args);
        ASSERT_EQ(ran.status, 0) << ran.err;
        const std::string stem = r.name.substr(0, r.name.size() - 4);
        EXPECT_EQ(dir.read(stem + ".asc"), rows(r.rows)) << r.options[0] << " " << r.options[1];
    }
}

TEST(Pages, HeaderNeedsRoomOnItsPage) {
    scratch_dir dir;
    dir.write("notes.txt", hello);
    for (const char* length : {"--page-length=1", "--page-length=2"}) {
        const run_result r = run(dir, {"--header", length, "--", "notes.txt"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "fanfoldr: --header takes pages of 3 lines or more (or --page-length=0)\n"
                         "Try 'fanfoldr --help' for more information.\n");
    }
    EXPECT_EQ(run(dir, {"--header", "--page-length=3", "--", "notes.txt"}).status, 0);
}

TEST(Pages, PageLengthOutOfRangeIsAUsageError) {
    scratch_dir dir;
    dir.write("notes.txt", hello);
    const run_result r = run(dir, {"--page-length=1001", "--", "notes.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "fanfoldr: invalid page length '1001' (a number from 0 to 1000)\n"
                     "Try 'fanfoldr --help' for more information.\n");
}

} // namespace
} // namespace fanfoldr::e2e
