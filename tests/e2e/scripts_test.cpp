// The world's scripts on the paper: the multi-script text in both encodings of the pictures.
#include "e2e/harness.hpp"
#include "e2e/multi_script.hpp"
#include "e2e/option_cases.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace fanfoldr::e2e {
namespace {

std::vector<std::string> split_lines(const std::string& picture) {
    std::vector<std::string> rows;
    for (std::size_t at = 0; at < picture.size();) {
        const std::size_t end = picture.find("\r\n", at);
        rows.push_back(picture.substr(at, end - at));
        at = end + 2;
    }
    return rows;
}

// The colour picture's rows without their escapes.
std::vector<std::string> shown_rows(const std::string& ans) {
    std::string text;
    for (std::size_t i = 0; i < ans.size(); ++i) {
        if (ans[i] == '\x1b') {
            i = ans.find('m', i);
            continue;
        }
        text += ans[i];
    }
    return split_lines(text);
}

TEST(Scripts, Utf8PicturesShowEachCharacterInItsCells) {
    scratch_dir dir;
    dir.write("multi.txt", multi_source());
    const run_result r = run(dir, {"--truncate", "--output-encoding=utf-8", "--", "multi.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "fanfoldr: multi.txt: 2 lines were truncated\n");
    EXPECT_EQ(split_lines(dir.read("multi.asc")), multi_sheet_rows());
    const std::string ans = dir.read("multi.ans");
    // No prologue: the colour reset of the top edge comes first.
    EXPECT_EQ(ans.substr(0, 11), "\x1b[30;47m\u250c");
    EXPECT_EQ(shown_rows(ans), multi_sheet_rows());
}

TEST(Scripts, CodePage437PicturesGiveAQuestionMarkPerCell) {
    scratch_dir dir;
    dir.write("multi.txt", multi_source());
    for (const auto& args :
         {std::vector<std::string>{"--truncate", "--", "multi.txt"},
          std::vector<std::string>{"--truncate", "--output-encoding=cp437", "multi.txt"}}) {
        const run_result r = run(dir, args);
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<std::string> expected;
        for (const multi_line& line : multi_lines) expected.push_back(line.cp437);
        EXPECT_EQ(text_lines(dir.read("multi.asc")), expected);
    }
    // Standard output that is no terminal gets code page 437 too.
    const run_result piped = run(dir, {"--truncate", "--stdout=asc", "--", "multi.txt"});
    EXPECT_EQ(piped.out, dir.read("multi.asc"));
}

// Wrapped, a wide character that does not fit goes to the next paper line whole, and a line
// breaks at its last blank within the column by cells, in both encodings alike.
TEST(Scripts, WrappingMovesAWideCharacterToTheNextLineWhole) {
    const std::string zhong = "\xE4\xB8\xAD";
    auto times = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    scratch_dir dir;
    dir.write("wide.txt", std::string(67, 'a') + zhong + zhong + "\n" + std::string(68, 'b') +
                              zhong + zhong + "\n" + times(zhong, 40) + "\nx " + times(zhong, 34) +
                              "\n");
    const std::vector<std::string> utf8 = {std::string(67, 'a') + zhong,
                                           zhong,
                                           std::string(68, 'b'),
                                           zhong + zhong,
                                           times(zhong, 34),
                                           times(zhong, 6),
                                           "x",
                                           times(zhong, 34)};
    ASSERT_EQ(run(dir, {"--output-encoding=utf-8", "--", "wide.txt"}).status, 0);
    std::vector<std::string> shown;
    const std::vector<std::string> rows = split_lines(dir.read("wide.asc"));
    for (std::size_t r = 1; r + 1 < rows.size(); ++r) {
        std::string text = rows[r].substr(7, rows[r].size() - 14); // the margins of │ in UTF-8
        text.erase(text.find_last_not_of(' ') + 1);
        shown.push_back(text);
    }
    EXPECT_EQ(shown, utf8);
    // In code page 437 the same paper lines, "??" for each wide character.
    ASSERT_EQ(run(dir, {"--", "wide.txt"}).status, 0);
    std::vector<std::string> cp437;
    for (std::string text : utf8) {
        for (std::size_t at; (at = text.find(zhong)) != std::string::npos;)
            text.replace(at, zhong.size(), "??");
        cp437.push_back(text);
    }
    EXPECT_EQ(text_lines(dir.read("wide.asc")), cp437);
}

// Wrapped, a line of one-cell characters breaks in code page 437 where it breaks in UTF-8: at
// its last blank, and never at a no-break space, though code page 437 draws that as a blank.
TEST(Scripts, OneCellCharactersWrapAlikeInBothEncodings) {
    const std::string e = "\xC3\xA9", nbsp = "\xC2\xA0";
    auto times = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    scratch_dir dir;
    dir.write("accents.txt", times(e, 60) + " " + times(e, 5) + nbsp + times(e, 10) + "\n" +
                                 times(times(e, 9) + " ", 16) + "\n" + times(e, 150) + "\n");
    for (const std::vector<std::string>& column :
         {std::vector<std::string>{}, std::vector<std::string>{"--column=4"}}) {
        std::vector<std::string> args = column;
        args.insert(args.end(), {"--output-encoding=utf-8", "--", "accents.txt"});
        ASSERT_EQ(run(dir, args).status, 0);
        std::vector<std::string> expected;
        const std::vector<std::string> rows = split_lines(dir.read("accents.asc"));
        for (std::size_t r = 1; r + 1 < rows.size(); ++r) {
            std::string text = rows[r].substr(7, rows[r].size() - 14); // the margins in UTF-8
            text.erase(text.find_last_not_of(' ') + 1);
            for (std::size_t at; (at = text.find(e)) != std::string::npos;)
                text.replace(at, 2, "\x82");
            for (std::size_t at; (at = text.find(nbsp)) != std::string::npos;)
                text.replace(at, 2, " ");
            expected.push_back(text);
        }
        if (column.empty()) {
            ASSERT_GE(expected.size(), 2U);
            EXPECT_EQ(expected[0], std::string(60, '\x82'));
            EXPECT_EQ(expected[1], std::string(5, '\x82') + " " + std::string(10, '\x82'));
        }
        args = column;
        args.insert(args.end(), {"--", "accents.txt"});
        ASSERT_EQ(run(dir, args).status, 0);
        EXPECT_EQ(text_lines(dir.read("accents.asc")), expected);
    }
}

// What code page 437 has, in both encodings: iconv turns the one into the other.
TEST(Scripts, IconvTurnsTheUtf8PictureIntoTheCodePage437One) {
    scratch_dir dir;
    dir.write("notes.txt", "Caf\xC3\xA9 \xC2\xBD \xE2\x96\x91\xE2\x96\x92\xE2\x96\x93 "
                           "\xC2\xB1\xE2\x89\xA5 \xC3\xB7 \xCE\xA9 \xE2\x94\x80\xE2\x94\xBC\n"
                           "\tplain ASCII\n");
    ASSERT_EQ(run(dir, {"--output-encoding=utf-8", "--output-dir=.", "notes.txt"}).status, 0);
    ASSERT_EQ(std::system(("cd '" + dir.path.string() +
                           "' && mv notes.asc utf8.asc && mv notes.ans utf8.ans && "
                           "iconv -f UTF-8 -t CP437 utf8.asc > via-iconv.asc && "
                           "iconv -f UTF-8 -t CP437 utf8.ans > via-iconv.ans")
                              .c_str()),
              0);
    ASSERT_EQ(run(dir, {"--output-encoding=cp437", "notes.txt"}).status, 0);
    EXPECT_EQ(dir.read("via-iconv.asc"), dir.read("notes.asc"));
    EXPECT_EQ(dir.read("via-iconv.ans"), dir.read("notes.ans"));
}

} // namespace
} // namespace fanfoldr::e2e

namespace fanfoldr::e2e {
namespace {

// The page beside code page 437 pictures shows the text's own characters, each wide one in a
// box of two cells, and its rows' text copies as the text.
TEST(Scripts, ThePageShowsTheTextsOwnCharacters) {
    scratch_dir dir;
    dir.write("multi.txt", multi_source());
    ASSERT_EQ(run(dir, {"--quiet", "--truncate", "--html", "--", "multi.txt"}).status, 0);
    const std::string page = dir.read("multi.html");
    EXPECT_NE(
        page.find(
            "<p><span>CJK: <b>\xE4\xB8\xAD</b><b>\xE6\x96\x87</b><b>\xE5\xAD\x97</b></span></p>"),
        std::string::npos);
    EXPECT_NE(page.find("<p><span>Marks: <i>e\xCC\x81</i><i>n\xCC\x83</i>!</span></p>"),
              std::string::npos);
    EXPECT_NE(page.find("<p><span>Greek: <i>\xCE\x9A</i><i>\xCE\xB1</i>"), std::string::npos);
    EXPECT_NE(page.find("<b>\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA</b>!"), std::string::npos);
    EXPECT_EQ(page.find('?'), std::string::npos);
    // The pictures beside it are code page 437 as ever.
    EXPECT_EQ(text_lines(dir.read("multi.asc")).at(4), "CJK: ??????");
}

} // namespace
} // namespace fanfoldr::e2e
