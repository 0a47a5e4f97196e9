/*
 * Tests the reading of an option command line and the naming of the files it leads to. Argument
 * lists go through is_option_command, which decides whether options are in use at all, and
 * parse_options, whose result holds either a filled command or the text of a usage error;
 * match_option_name is also tried alone on a small list of names. The later tests give file names
 * to pictures_of and page_image_name, with the separators passed in, so the rules of both Linux
 * and DOS paths are checked on one system. Most tests are tables, with a failing row labelled by
 * its input.
 */
#include "options/options.hpp"
#include "options/picture_names.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fanfoldr {
namespace {

using args = std::vector<std::string>;

// The two dashes alone decide. --notes counts although it is no known option, which leaves the
// complaint to the parser, while an option after a plain first argument changes nothing, and
// neither does an empty list.
TEST(OptionEntry, OnlyAFirstArgumentBeginningWithTwoDashesChoosesOptions) {
    EXPECT_TRUE(is_option_command({"--"}));
    EXPECT_TRUE(is_option_command({"--help", "3"}));
    EXPECT_TRUE(is_option_command({"--notes"}));
    EXPECT_FALSE(is_option_command({}));
    EXPECT_FALSE(is_option_command({"notes", "--column=5"}));
    EXPECT_FALSE(is_option_command({"-", "--"}));
    EXPECT_FALSE(is_option_command({"-x"}));
}

TEST(OptionParser, ValuesInBothFormsAbbreviationsAndFilesAnywhere) {
    // One line mixes the forms: --col takes its value from the next argument, --enc from behind
    // the equals sign, and the files a.txt and b stand between options. Column is first 12 and
    // then 3. After -- the text --tabs=9 is a file, so the tab size stays 4.
    const parsed_options p =
        parse_options({"--col", "12", "a.txt", "--tabs=4", "--enc=cp437", "--dos", "b",
                       "--output-dir=out", "--q", "--column=3", "--", "--tabs=9", "-c"});
    // Stops the test here, as a refused line would otherwise show up as a row of mismatched
    // fields.
    ASSERT_EQ(p.problem, "");
    const option_command& c = p.command;
    EXPECT_EQ(c.files, (args{"a.txt", "b", "--tabs=9", "-c"}));
    EXPECT_EQ(c.column, 3) << "the last of a repeated option counts";
    EXPECT_EQ(c.tab_size, 4);
    EXPECT_EQ(c.encoding, encoding_choice::cp437);
    EXPECT_TRUE(c.dos_text);
    EXPECT_EQ(c.output_dir, "out");
    EXPECT_TRUE(c.quiet);
    EXPECT_EQ(c.to_stdout, picture_choice::none);
}

TEST(OptionParser, DefaultsWithTheEndOfOptionsAlone) {
    const parsed_options p = parse_options({"--", "notes.txt"});
    ASSERT_EQ(p.problem, "");
    EXPECT_EQ(p.command.files, args{"notes.txt"});
    EXPECT_EQ(p.command.column, 1);
    EXPECT_EQ(p.command.tab_size, 8);
    EXPECT_EQ(p.command.encoding, encoding_choice::automatic);
    // output_dir is tested for holding a value at all, the other two for being set.
    EXPECT_FALSE(p.command.dos_text || p.command.quiet || p.command.output_dir);
}

TEST(OptionParser, EveryValueAtItsEdges) {
    // A row states all three results, so it also proves that an option leaves the other two at
    // their defaults of 1, 8 and none.
    struct value_case {
        args given;
        int column;
        int tabs;
        picture_choice picture;
    };
    // The edges are 1 and 32767 for the column and 0 and 32 for the tab size. Leading zeros are
    // allowed, so 0007 is 7. The last row has the value in its own argument and standard input as
    // its file, which is accepted because --stdout is given.
    const value_case cases[] = {
        {{"--column=1", "f"}, 1, 8, picture_choice::none},
        {{"--column=32767", "f"}, 32767, 8, picture_choice::none},
        {{"--column=0007", "f"}, 7, 8, picture_choice::none},
        // Every digit, 9 among them.
        {{"--column=9", "f"}, 9, 8, picture_choice::none},
        {{"--column=12345", "--tabs=9", "f"}, 12345, 9, picture_choice::none},
        {{"--column=6789", "f"}, 6789, 8, picture_choice::none},
        {{"--tabs=0", "f"}, 1, 0, picture_choice::none},
        {{"--tabs=32", "f"}, 1, 32, picture_choice::none},
        {{"--stdout=ans", "f"}, 1, 8, picture_choice::ans},
        {{"--stdout", "asc", "-"}, 1, 8, picture_choice::asc},
    };
    for (const value_case& c : cases) {
        const parsed_options p = parse_options(c.given);
        ASSERT_EQ(p.problem, "") << c.given[0];
        EXPECT_EQ(p.command.column, c.column) << c.given[0];
        EXPECT_EQ(p.command.tab_size, c.tabs) << c.given[0];
        EXPECT_EQ(p.command.to_stdout, c.picture) << c.given[0];
    }
    // The first element names std::pair and the plain braces after it take their type from that;
    // without it the compiler has nothing to deduce the list from.
    for (const auto& [value, encoding] : {std::pair{"auto", encoding_choice::automatic},
                                          {"utf-8", encoding_choice::utf8},
                                          {"cp437", encoding_choice::cp437}})
        EXPECT_EQ(parse_options({std::string("--encoding=") + value, "f"}).command.encoding,
                  encoding);
}

TEST(OptionParser, WidthAndTheOutputsBesideThePictures) {
    EXPECT_EQ(parse_options({"--", "f"}).command.width, 69);
    // 20 and 250 are the edges. 0132 must give 132: read as octal it would be 90, which is also
    // within the range and would pass unnoticed.
    for (const auto& [value, width] :
         {std::pair{"20", 20}, {"250", 250}, {"0132", 132}, {"99", 99}, {"249", 249}})
        EXPECT_EQ(parse_options({std::string("--width=") + value, "f"}).command.width, width);
    const option_command all = parse_options({"--sauce", "--html", "--png", "f"}).command;
    EXPECT_TRUE(all.sauce && all.html && all.png);
    const option_command pages = parse_options({"--", "f"}).command;
    EXPECT_EQ(pages.page_length, 66);
    EXPECT_EQ(pages.paper, paper_choice::sheet);
    EXPECT_FALSE(pages.pdf);
    // 0 is a valid page length, unlike a column or a width of 0, and 1000 is the largest.
    for (const auto& [value, lines] : {std::pair{"0", 0}, {"1", 1}, {"1000", 1000}})
        EXPECT_EQ(parse_options({std::string("--page-length=") + value, "f"}).command.page_length,
                  lines);
    const option_command pdf = parse_options({"--pdf", "--paper=a4", "f"}).command;
    EXPECT_TRUE(pdf.pdf);
    EXPECT_EQ(pdf.paper, paper_choice::a4);
    EXPECT_EQ(parse_options({"--paper", "letter", "f"}).command.paper, paper_choice::letter);
    // An output option that names the same kind as --stdout is accepted, here pdf with --pdf and
    // below html with --html. The table of usage errors holds the refused pairs, where the two
    // kinds differ, such as html with --png.
    EXPECT_EQ(parse_options({"--stdout=pdf", "--pdf", "-"}).problem, "");
    const parsed_options page = parse_options({"--stdout=html", "--html", "--sauce", "-"});
    EXPECT_EQ(page.problem, "");
    EXPECT_EQ(page.command.to_stdout, picture_choice::html);
}

TEST(OptionParser, EveryUsageErrorSaysWhatIsWrong) {
    // Some rows differ by little. --column at the end lacks its argument, while --column= has an
    // empty one and is an invalid number. Numbers take digits alone, so +5 and 5x fail. Option
    // names may be shortened but values may not, hence htm is refused. An unknown name is reported
    // without its value, and -c is an error here although it is a file after --.
    const std::pair<args, std::string> cases[] = {
        {{"--colour=3", "f"}, "unrecognized option '--colour'"},
        {{"--Column=3", "f"}, "unrecognized option '--Column'"},
        {{"--column"}, "option '--column' requires an argument"},
        {{"--quiet=yes", "f"}, "option '--quiet' doesn't allow an argument"},
        {{"--column=0", "f"}, "invalid column '0' (a number from 1 to 32767)"},
        {{"--column=32768", "f"}, "invalid column '32768' (a number from 1 to 32767)"},
        {{"--column=", "f"}, "invalid column '' (a number from 1 to 32767)"},
        {{"--column=+5", "f"}, "invalid column '+5' (a number from 1 to 32767)"},
        {{"--column=5x", "f"}, "invalid column '5x' (a number from 1 to 32767)"},
        {{"--tabs=33", "f"}, "invalid tab size '33' (a number from 0 to 32)"},
        {{"--encoding=latin1", "f"}, "invalid encoding 'latin1' (auto, utf-8 or cp437)"},
        {{"--stdout=htm", "f"}, "invalid picture 'htm' for --stdout (ans, asc, html or pdf)"},
        {{"--width=19", "f"}, "invalid width '19' (a number from 20 to 250)"},
        {{"--width=251", "f"}, "invalid width '251' (a number from 20 to 250)"},
        {{"--stdout=ans", "--html", "f"},
         "--stdout writes no file, so it takes no --html, --png or --pdf"},
        {{"--stdout=html", "--png", "f"},
         "--stdout writes no file, so it takes no --html, --png or --pdf"},
        {{"--output-dir=", "f"}, "invalid output directory ''"},
        {{"--quiet", "-c", "f"}, "invalid option -- 'c'"},
        {{"--quiet"}, "missing file operand"},
        {{"--"}, "missing file operand"},
        {{"--quiet", "-"},
         "standard input ('-') needs --stdout=ans, --stdout=asc, --stdout=html or --stdout=pdf"},
        {{"--stdout=ans", "--pdf", "f"},
         "--stdout writes no file, so it takes no --html, --png or --pdf"},
        {{"--page-length=1001", "f"}, "invalid page length '1001' (a number from 0 to 1000)"},
        {{"--page-length=-1", "f"}, "invalid page length '-1' (a number from 0 to 1000)"},
        {{"--paper=legal", "f"}, "invalid paper 'legal' (letter or a4)"},
        {{"--stdout=ans", "a", "b"}, "--stdout takes exactly one file"},
    };
    // A row needs at least one argument, since given[0] is its label.
    for (const auto& [given, problem] : cases)
        EXPECT_EQ(parse_options(given).problem, problem) << given[0];
}

TEST(OptionParser, AnAbbreviationMustNameOneOption) {
    // The matcher gets its own list, so these cases hold whatever options the program has. tab
    // stands after tabs on purpose of the exact-name case: a search that stopped at the first name
    // beginning with --tab would answer tabs.
    constexpr std::string_view names[] = {"stdout", "sauce", "tabs", "tab"};
    // An expected match has either a name or a problem, with the other left empty. Possibilities
    // are listed in the order of names, and a text longer than an option, such as --stdouts, does
    // not match it.
    const std::pair<std::string_view, option_match> cases[] = {
        {"--std", {"stdout", ""}},
        {"--sa", {"sauce", ""}},
        {"--tab", {"tab", ""}}, // an exact name wins over a longer one it begins
        {"--ta", {"", "option '--ta' is ambiguous; possibilities: '--tabs' '--tab'"}},
        {"--s", {"", "option '--s' is ambiguous; possibilities: '--stdout' '--sauce'"}},
        {"--stdouts", {"", "unrecognized option '--stdouts'"}},
    };
    for (const auto& [typed, expected] : cases) {
        const option_match match = match_option_name(typed, names);
        EXPECT_EQ(match.name, expected.name) << typed;
        EXPECT_EQ(match.problem, expected.problem) << typed;
    }
    // The options of today each have a first letter of their own, but for --stdout and --sauce.
    EXPECT_EQ(parse_options({"--st=ans", "--e", "utf-8", "--d", "f"}).problem, "");
    // The message quotes the name as typed and leaves out the value behind the equals sign.
    EXPECT_EQ(parse_options({"--s=ans", "f"}).problem,
              "option '--s' is ambiguous; possibilities: '--stdout' '--sauce'");
}

TEST(OptionParser, HelpAnywhereBeforeTheFilesIsTheAnswerAndVersionEndsTheReading) {
    // Help wins over errors on both sides of it: an unknown option, a column of 0, a stray -x. It
    // even wins where --column would take it as its value, and after --version. --hel is the
    // shortest form that works, since --he also begins --header.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--help", "3"},
             {"--hel"},
             {"--quiet", "--help", "--bogus"},
             {"--bogus", "--help"},
             {"--png", "--column=0", "-x", "--hel"},
             {"--column", "--help"},
             {"--version", "--help"},
             {"notes.txt", "--help", "--", "f"},
         }) {
        const parsed_options parsed = parse_options(args);
        EXPECT_TRUE(parsed.command.help) << args.back();
        EXPECT_EQ(parsed.problem, "") << args.back();
    }
    EXPECT_TRUE(parse_options({"--version", "x"}).command.version);
    // Being the answer does not excuse a wrong form: a value or an ambiguous abbreviation is still
    // an error.
    EXPECT_EQ(parse_options({"--help=x"}).problem, "option '--help' doesn't allow an argument");
    EXPECT_EQ(parse_options({"--h"}).problem,
              "option '--h' is ambiguous; possibilities: '--header' '--html' '--help'");
    // A file named --help after "--" is a file.
    EXPECT_FALSE(parse_options({"--", "--help"}).command.help);
    // The same holds when another option comes before the end of options.
    EXPECT_FALSE(parse_options({"--quiet", "--", "--help"}).command.help);
}

TEST(OptionParser, AnEmptyFileNameIsAUsageError) {
    // An empty name is refused wherever it stands, also between good ones, and is not taken for a
    // missing operand, which has its own message.
    for (const args& given :
         {args{"--", ""}, args{"--quiet", "a", "", "b"}, args{"--stdout=asc", ""}})
        EXPECT_EQ(parse_options(given).problem, "invalid file name ''") << given.size();
}

TEST(PictureNames, OnlyATxtExtensionIsReplacedAndInItsCase) {
    struct name_case {
        const char* file;
        const char* ans;
        const char* asc;
    };
    // A new extension is in capitals only when the old one is entirely TXT in capitals; Txt and
    // tXT give lower case. Any other ending is kept and the new one added in lower case, even to
    // NOTES.MD. The extension is sought in the last part of the path, so v1.txt/file has none, and
    // .txt alone is a base name, not an extension.
    const name_case cases[] = {
        {"NOTES.TXT", "NOTES.ANS", "NOTES.ASC"},
        {"docs/notes.txt", "docs/notes.ans", "docs/notes.asc"},
        {"Notes.Txt", "Notes.ans", "Notes.asc"},
        {"notes.tXT", "notes.ans", "notes.asc"},
        {"README", "README.ans", "README.asc"},
        {"stdio.h", "stdio.h.ans", "stdio.h.asc"},
        {"LGPL-2", "LGPL-2.ans", "LGPL-2.asc"},
        {"LGPL-2.1", "LGPL-2.1.ans", "LGPL-2.1.asc"},
        {"foo.c", "foo.c.ans", "foo.c.asc"},
        {"notes.md", "notes.md.ans", "notes.md.asc"},
        {"NOTES.MD", "NOTES.MD.ans", "NOTES.MD.asc"},
        {"a.tar.GZ", "a.tar.GZ.ans", "a.tar.GZ.asc"},
        {"notes.txt.gz", "notes.txt.gz.ans", "notes.txt.gz.asc"},
        {"notes.text", "notes.text.ans", "notes.text.asc"},
        {"notes.tx", "notes.tx.ans", "notes.tx.asc"},
        {"v1.txt/file", "v1.txt/file.ans", "v1.txt/file.asc"},
        {".bashrc", ".bashrc.ans", ".bashrc.asc"},
        {".txt", ".txt.ans", ".txt.asc"},
        {"..hidden", "..hidden.ans", "..hidden.asc"},
        {"notes.", "notes..ans", "notes..asc"},
        {"/usr/share/common-licenses/GPL-3", "/usr/share/common-licenses/GPL-3.ans",
         "/usr/share/common-licenses/GPL-3.asc"},
    };
    for (const name_case& c : cases) {
        // No output directory is given, so the directory of the file must come through unchanged.
        const picture_names names = pictures_of(c.file, std::nullopt, "/");
        EXPECT_EQ(names.ans, c.ans) << c.file;
        EXPECT_EQ(names.asc, c.asc) << c.file;
    }
}

TEST(PictureNames, OutputDirectoryAndTheSystemsSeparators) {
    // An output directory replaces the file's own: docs/ is dropped and out/ takes its place,
    // while the capitals of the extension still carry over.
    EXPECT_EQ(pictures_of("docs/NOTES.TXT", "out", "/").ans, "out/NOTES.ANS");
    // The directory already ends in a separator, so no second one is added.
    EXPECT_EQ(pictures_of("docs/notes.txt", "/tmp/", "/").asc, "/tmp/notes.asc");
    EXPECT_EQ(pictures_of("a\\b.txt", std::nullopt, "/").ans, "a\\b.ans")
        << "a backslash is part of a Linux name";
    EXPECT_EQ(pictures_of("docs\\my notes.txt", std::nullopt, "\\/:").ans, "docs\\my notes.ans");
    EXPECT_EQ(pictures_of("c:notes.txt", std::nullopt, "\\/:").ans, "c:notes.ans");
    // The colon is among the separators here, so c: is joined to the name directly. A backslash
    // between them would turn a path relative to the drive's current directory into one from its
    // root.
    EXPECT_EQ(pictures_of("x.d/notes", "c:", "\\/:").ans, "c:notes.ans");
    // The .txt belongs to the directory and is cut away with it; notes.c keeps its ending and
    // gains .png.
    EXPECT_EQ(pictures_of("x.txt\\notes.c", "c:", "\\/:").png, "c:notes.c.png");
    EXPECT_EQ(pictures_of("NOTES.TXT", "out", "/").html, "out/NOTES.HTML");
    EXPECT_EQ(pictures_of("main.c", std::nullopt, "/").html, "main.c.html");
    // Of the three separators the first, the backslash, is the one put between directory and name.
    EXPECT_EQ(pictures_of("notes.txt", "out", "\\/:").ans, "out\\notes.ans");
}

TEST(PictureNames, PageImagesNumberedToTheDigitsOfTheCount) {
    struct page_case {
        const char* file;
        std::int64_t page;
        std::int64_t pages;
        const char* image;
    };
    // A single page gets no number. Otherwise the number is padded with zeros to the digits of the
    // page count, so page 3 of 12 is 03 and page 7 of 100 is 007, which keeps the names in page
    // order when sorted. It goes before the last extension: notes.md.png becomes notes.md-1.png.
    const page_case cases[] = {
        {"notes.txt", 1, 1, "notes.png"},
        {"notes.txt", 1, 2, "notes-1.png"},
        {"notes.txt", 9, 9, "notes-9.png"},
        {"notes.txt", 3, 12, "notes-03.png"},
        {"notes.txt", 10, 10, "notes-10.png"},
        {"NOTES.TXT", 7, 100, "NOTES-007.PNG"},
        {"notes.md", 1, 2, "notes.md-1.png"},
        {"v1.d/LGPL-2.1", 2, 2, "v1.d/LGPL-2.1-2.png"},
        {"docs/.bashrc", 1000, 1000, "docs/.bashrc-1000.png"},
    };
    for (const page_case& c : cases)
        EXPECT_EQ(page_image_name(pictures_of(c.file, std::nullopt, "/").png, c.page, c.pages),
                  c.image)
            << c.file << " page " << c.page << " of " << c.pages;
}

} // namespace
} // namespace fanfoldr
