// The option command line's cases that the Linux binary and fanfoldr.exe share.
#pragma once

#include "e2e/harness.hpp"

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace fanfoldr::e2e {

inline const std::string try_help = "Try 'fanfoldr --help' for more information.\n";

// Each command line that is a usage error, with what the message says is wrong; the file
// notes.txt exists.
inline std::vector<std::pair<std::vector<std::string>, std::string>> usage_error_cases() {
    return {
        {{"--bogus", "notes.txt"}, "unrecognized option '--bogus'"},
        {{"--column=0", "notes.txt"}, "invalid column '0' (a number from 1 to 32767)"},
        {{"--column", "abc", "notes.txt"}, "invalid column 'abc' (a number from 1 to 32767)"},
        {{"--tabs=33", "notes.txt"}, "invalid tab size '33' (a number from 0 to 32)"},
        {{"--encoding=latin1", "notes.txt"}, "invalid encoding 'latin1' (auto, utf-8 or cp437)"},
        {{"--stdout=txt", "notes.txt"},
         "invalid picture 'txt' for --stdout (ans, asc, html or pdf)"},
        {{"--width=300", "notes.txt"}, "invalid width '300' (a number from 20 to 250)"},
        {{"--stdout=asc", "--png", "notes.txt"},
         "--stdout writes no file, so it takes no --html, --png or --pdf"},
        {{"--quiet=1", "notes.txt"}, "option '--quiet' doesn't allow an argument"},
        {{"--quiet", "notes.txt", "--column"}, "option '--column' requires an argument"},
        {{"--quiet", "-v", "notes.txt"}, "invalid option -- 'v'"},
        {{"--quiet"}, "missing file operand"},
        {{"--", "-"},
         "standard input ('-') needs --stdout=ans, --stdout=asc, --stdout=html or --stdout=pdf"},
        {{"--stdout=ans", "notes.txt", "notes.txt"}, "--stdout takes exactly one file"},
        {{"--", ""}, "invalid file name ''"},
        {{"--quiet", "notes.txt", ""}, "invalid file name ''"},
        {{"--output-encoding=latin1", "notes.txt"},
         "invalid output encoding 'latin1' (auto, utf-8 or cp437)"},
        {{"--sauce", "--output-encoding=utf-8", "notes.txt"},
         "--sauce takes a code page 437 picture, not --output-encoding=utf-8"},
        {{"--output-encoding", "utf-8", "--png", "notes.txt"},
         "--png takes a code page 437 picture, not --output-encoding=utf-8"},
        {{"--output=x", "notes.txt"},
         "option '--output' is ambiguous; possibilities: '--output-dir' '--output-encoding'"},
    };
}

// The text column of each paper line of a plain picture, without its trailing blanks.
inline std::vector<std::string> text_lines(const std::string& asc) {
    std::vector<std::string> texts;
    for (std::size_t at = 81; at + 2 * 81 <= asc.size(); at += 81) {
        std::string text = asc.substr(at + 5, 69);
        text.erase(text.find_last_not_of(' ') + 1);
        texts.push_back(text);
    }
    return texts;
}

// Kinds of file as Linux and Windows write them: the bytes, the options, and the text of each
// paper line they give.
struct kind_case {
    const char* name;
    std::string bytes;
    std::vector<std::string> args;
    std::vector<std::string> texts;
};

inline std::vector<kind_case> kind_cases() {
    return {
        {"LF", "alpha\nbeta\n", {}, {"alpha", "beta"}},
        {"crlf", "alpha\r\nbeta\r\nlast", {}, {"alpha", "beta", "last"}},
        {"Tabs", "a\tb\n\tc\n", {}, {"a       b", "        c"}},
        {"TabsEveryFour", "a\tb\n", {"--tabs=4"}, {"a   b"}},
        {"Utf8WithBom",
         "\xEF\xBB\xBF"
         "Bj\xC3\xB6rn \xE2\x80\x94 caf\xC3\xA9\n",
         {},
         {"Bj\x94rn - caf\x82"}},
        {"Latin1", "Bj\xF6rn\n", {}, {"Bj\xF6rn"}},
        {"Latin1AsUtf8", "Bj\xF6rn\n", {"--encoding=utf-8"}, {"Bj?rn"}},
        // A form feed ends a page (the pages tests); any other control is a blank.
        {"Controls", "one\n\v\ntwo\n", {}, {"one", "", "two"}},
        {"DosText", "alpha\r\nbeta\n", {"--dos-text"}, {"alpha", "beta\n"}},
        // A long line goes on over the next paper lines, broken after the last word that fits.
        {"LongLineWithBlanks",
         "The quick brown fox jumps over the lazy dog, and then it keeps on running far beyond "
         "the right-hand edge of the paper.\n",
         {},
         {"The quick brown fox jumps over the lazy dog, and then it keeps on",
          "running far beyond the right-hand edge of the paper."}},
        {"IndentedLongLine",
         "    /* Indented comment that runs long enough to need a second line of paper here */\n",
         {},
         {"    /* Indented comment that runs long enough to need a second line",
          "of paper here */"}},
        {"LongLineWithoutBlanks",
         std::string(150, 'x') + "\n",
         {},
         {std::string(69, 'x'), std::string(69, 'x'), std::string(12, 'x')}},
        // From column 11: the blank there is kept, and the blank right after the 69th place is
        // the break.
        {"ColumnWithWrapping",
         "0123456789 abcdefghij klmnopqrst uvwxyz ABCDEFGHIJ KLMNOPQRST UVWXYZ 0123456789 end\n",
         {"--column=11"},
         {" abcdefghij klmnopqrst uvwxyz ABCDEFGHIJ KLMNOPQRST UVWXYZ 0123456789", "end"}},
        {"Truncated",
         "The quick brown fox jumps over the lazy dog, and then it keeps on running far beyond "
         "the right-hand edge of the paper.\n" +
             std::string(150, 'x') + "\n",
         {"--truncate"},
         {"The quick brown fox jumps over the lazy dog, and then it keeps on run",
          std::string(69, 'x')}},
        // No lines: a sheet of its edges alone.
        {"Empty", "", {}, {}},
        {"ByteOrderMarkAlone", "\xEF\xBB\xBF", {}, {}},
        // A 1A is a blank like the other controls; only the end marks after the last text go.
        {"EndMarkFirst",
         "\x1A"
         "after the end\n",
         {},
         {" after the end"}},
        {"EndMarkMidFile",
         "line one\r\nhalf\x1A way\r\nlast\r\n\x1A",
         {},
         {"line one", "half  way", "last"}},
        {"EndMarksAlone", "\x1A\x1A\r\n\x1A", {}, {""}},
        // As git log --color=always writes its colours, and man its bold and underline.
        {"GitLogColours",
         "\x1B[33mcommit 0123abc\x1B[m\x1B[33m (\x1B[1;36mHEAD -> \x1B[m\x1B[1;32mmain\x1B[m"
         "\x1B[33m)\x1B[m\nAuthor: A <a@b>\n\n    \x1B[1mbold\x1B[0m message\x1B]8;;"
         "https://example.org\x1B\\link\x1B]8;;\x1B\\\n",
         {},
         {"commit 0123abc (HEAD -> main)", "Author: A <a@b>", "", "    bold messagelink"}},
        {"ManOverstrikes",
         "N\bNA\bAM\bME\bE\n       l\bls\bs - list\n       _\bf_\bi_\bl_\be\b\n",
         {},
         {"NAME", "       ls - list", "       file"}},
    };
}

} // namespace fanfoldr::e2e
