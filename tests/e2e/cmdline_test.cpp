#include "e2e/harness.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fanfoldr::e2e {
namespace {

namespace fs = std::filesystem;

const std::string source_text = "first line of the notes\r\nsecond\r\n";

TEST(CommandLine, StemFindsTheSourceInAnyCaseAndNamesNewPicturesInUpperCase) {
    scratch_dir dir;
    dir.write("notes.txt", source_text);
    const run_result r = run(dir, {"notes"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(dir.read("NOTES.ASC").size(), converted(2).asc);
    EXPECT_EQ(dir.read("NOTES.ANS").size(), converted(2).ans);
    EXPECT_FALSE(dir.exists("notes.asc"));
}

TEST(CommandLine, ExistingPictureInLowerCaseIsTheOneReplaced) {
    scratch_dir dir;
    dir.write("Notes.Txt", source_text);
    dir.write("notes.asc", std::string(9999, '#'));
    ::chmod((dir / "notes.asc").c_str(), 0640);
    EXPECT_EQ(run(dir, {"NOTES"}).status, 0);
    EXPECT_EQ(dir.read("notes.asc").size(), converted(2).asc);
    EXPECT_FALSE(dir.exists("NOTES.ASC"));
    EXPECT_EQ(fs::status(dir / "notes.asc").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_TRUE(dir.exists("NOTES.ANS"));
}

TEST(CommandLine, DirectoryPartsAreFoundWithoutRegardToCase) {
    scratch_dir dir;
    fs::create_directory(dir / "Docs");
    dir.write("Docs/notes.txt", source_text);
    for (const char* stem : {"docs\\notes", "DOCS/NOTES", "c:docs\\notes"}) {
        EXPECT_EQ(run(dir, {stem}).status, 0) << stem;
        EXPECT_EQ(dir.read("Docs/NOTES.ASC").size(), converted(2).asc) << stem;
    }
}

TEST(CommandLine, StartColumnCutsEveryLine) {
    scratch_dir dir;
    dir.write("NOTES.TXT", "0123456789abcdef\r\n");
    EXPECT_EQ(run(dir, {"notes", "11"}).status, 0);
    // Columns count from 1, so column 11 is the letter a. The 81 skips the top edge row and the 5
    // the left border; the seventh character is padding after the f.
    EXPECT_EQ(dir.read("NOTES.ASC").substr(81 + 5, 7), "abcdef ");
    // Tabs do not split words, so the whole tail is one stem with no source behind it.
    EXPECT_EQ(run(dir, {"notes\t11"}).status, 64);
}

// The tail begins with the blank after the program's name, as under DOS and Windows, and that
// blank is one of its 126 bytes: after a first word of 122 bytes, column 123 loses its last
// digit and the text starts at column 12, as the same command gives it on Windows.
TEST(CommandLine, TheBlankAfterTheNameCountsInTheTail) {
    scratch_dir dir;
    std::string line;
    for (int i = 0; i < 200; ++i) line += static_cast<char>('a' + i % 26);
    dir.write("NOTES.TXT", line + "\r\n");
    const run_result r = run(dir, {"notes" + std::string(117, ' '), "123"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(dir.read("NOTES.ASC").substr(81 + 5, 3), "lmn") << "not column 12";
}

struct stop_case {
    std::vector<std::string> args;
    int status;
    std::string message; // empty: the usage screen, nothing reported
};

TEST(CommandLine, BadWordsStopBeforeAnyPictureIsWritten) {
    const stop_case cases[] = {
        {{}, 1, ""},
        {{"notes.txt"}, 1, ""},
        {{"notes.txt", "5"}, 1, ""},
        {{"missing"}, 1, ""},
        {{"missing", "1e99"}, 1, ""}, // the column is judged only once the source is found
        {{"empty"}, 1, ""},
        {{"notes", "70000"}, 6, "Overflow"},
        {{"notes", "32767.5"}, 6, "Overflow"},
        {{"notes", "1e400"}, 6, "Overflow"},
        {{"notes", "1.5%"}, 13, "Type mismatch"},
        {{"notes", "70000%"}, 13, "Type mismatch"},
        {{"notes*"}, 64, "Bad file name"},
        {{"notes?"}, 64, "Bad file name"},
        {{"notesfile"}, 64, "Bad file name"},
        {{"notes\\"}, 64, "Bad file name"},
        {{"lpt1:"}, 64, "Bad file name"},
        {{"nodir\\notes"}, 76, "Path not found"},
        {{"d:notes"}, 68, "Device unavailable"},
        {{"d:\\notes"}, 76, "Path not found"},
        {{"folder"}, 75, "Path/File access error"},
    };
    for (const stop_case& c : cases) {
        scratch_dir dir;
        dir.write("NOTES.TXT", source_text);
        dir.write("EMPTY.TXT", "");
        fs::create_directory(dir / "FOLDER.TXT");
        const run_result r = run(dir, c.args);
        std::string shown = c.args.empty() ? "(none)" : c.args[0];
        for (std::size_t i = 1; i < c.args.size(); ++i) shown += " " + c.args[i];
        EXPECT_EQ(r.status, c.status) << shown;
        if (c.message.empty())
            EXPECT_EQ(r.out, "") << shown;
        else
            EXPECT_TRUE(is_report(r.out, c.message)) << shown << ": " << r.out;
        EXPECT_FALSE(dir.exists("NOTES.ANS") || dir.exists("NOTES.ASC")) << shown;
        EXPECT_EQ(dir.read("NOTES.TXT"), source_text);
        EXPECT_EQ(fs::file_size(dir / "EMPTY.TXT"), 0u);
    }
}

TEST(CommandLine, NonNumericColumnWritesTheEdgesThenStopsAtTheFirstText) {
    scratch_dir dir;
    dir.write("NOTES.TXT", "\r\ntext\r\n");
    const run_result r = run(dir, {"notes", "abc"});
    EXPECT_EQ(r.status, 5);
    EXPECT_TRUE(is_report(r.out, "Illegal function call")) << r.out;
    EXPECT_EQ(dir.read("NOTES.ASC").size(), stopped_after(1).asc);
}

// The usage screen's run, but a line on standard error points to the option command line when
// the words plainly name a file as today's systems do. Nothing else changes.
TEST(CommandLine, AFileNamedTodaysWayGetsAHintAfterTheUsageScreen) {
    const std::string hint = "fanfoldr: to convert a file by its whole name: fanfoldr -- ";
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"NOTES.TXT"}, hint + "NOTES.TXT\n"},
        {{"services", "--width=132"}, hint + "services\n"},
        {{"-w", "132", "services"}, hint + "services\n"},
        {{"stdio.h", "5"}, hint + "stdio.h\n"},
        {{"missing"}, ""},
        {{}, ""},
        {{"missing", "5", "a.b"}, ""},
    };
    for (const auto& [args, err] : cases) {
        scratch_dir dir;
        dir.write("NOTES.TXT", source_text);
        const run_result r = run(dir, args);
        EXPECT_EQ(r.status, 1) << ::testing::PrintToString(args);
        EXPECT_EQ(r.out, "") << ::testing::PrintToString(args);
        EXPECT_EQ(r.err, err) << ::testing::PrintToString(args);
        EXPECT_EQ(entries(dir), std::vector<std::string>{"NOTES.TXT"});
    }
    // A source that converts is no usage screen: no hint, whatever the words.
    scratch_dir dir;
    dir.write("NOTES.TXT", source_text);
    const run_result r = run(dir, {"notes", "5", "-x"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

const std::string dos_help_text = "Command Line Syntax:  Fanfoldr  Filename[.TXT]  [ColNum]\n"
                                  "\n"
                                  "Filename[.TXT]  is the Source file\n"
                                  "\n"
                                  "ColNum is start column of 69 [Default=1]\n"
                                  "\n"
                                  "ANSI Output: filename.ANS   TEXT Output: filename.ASC\n"
                                  "\n";
const std::string manual_line = "More in the manual page: man fanfoldr\n";
const char* const option_names[] = {"--column=N", "--tabs=N",      "--encoding=", "--dos-text",
                                    "--truncate", "--output-dir=", "--stdout=",   "--quiet"};

// Each touches no file and paints nothing (no terminal escape in the output). The help is
// today's use and its options in groups, then the usage screen's lines, then the manual's line.
TEST(CommandLine, HelpAndVersionAnswerOnStandardOutput) {
    const std::pair<std::string, std::string> answers[] = {
        {"--help", "Usage: fanfoldr [OPTION]... [--] FILE...\n"},
        {"--version", "fanfoldr " FANFOLDR_VERSION "\n"},
    };
    for (const auto& [option, text] : answers) {
        scratch_dir dir;
        dir.write("NOTES.TXT", source_text);
        const run_result r = run(dir, {option});
        EXPECT_EQ(r.status, 0) << option;
        EXPECT_EQ(r.err, "") << option;
        if (option == "--help") {
            EXPECT_TRUE(r.out.starts_with(text)) << r.out;
            EXPECT_TRUE(r.out.ends_with("\n\n" + dos_help_text + manual_line)) << r.out;
            std::size_t at = 0;
            for (const char* group :
                 {"\nReading:\n", "\nPaper:\n", "\nOutputs:\n", "\nMessages:\n"}) {
                const std::size_t next = r.out.find(group, at);
                EXPECT_NE(next, std::string::npos) << group << " in its place";
                at = next;
            }
            for (const char* name : option_names)
                EXPECT_NE(r.out.find(name), std::string::npos) << name;
            std::istringstream lines(r.out);
            for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
        } else {
            EXPECT_EQ(r.out, text) << option;
        }
        EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1)
            << option << " made a file";
    }
}

TEST(CommandLine, HelpThatCannotBeWrittenEndsWithTheWriteStatus) {
    scratch_dir dir;
    for (const char* option : {"--help", "--version"}) {
        const run_result r = run(dir, {option}, {.stdout_to = "/dev/full"});
        EXPECT_EQ(r.status, 61) << option;
        EXPECT_EQ(r.out, "") << option << ": nothing on standard error either";
        EXPECT_EQ(r.err, "") << option;
    }
    // A closed standard output is no place the answer went: the status of a write into a
    // closed descriptor, and no report anywhere.
    if (valgrind_logs()) return; // valgrind's log would take the closed number
    for (const char* option : {"--help", "--version"}) {
        const run_result r = run(dir, {option}, {.closed = {1}});
        EXPECT_EQ(r.status, 57) << option;
        EXPECT_EQ(r.err, "") << option;
    }
}

// A first word that begins with "--" is an option, whatever follows: the one thing the option
// command line takes from the command tail.
TEST(CommandLine, AFirstWordBeginningWithTwoDashesIsReadAsOptions) {
    struct entry_case {
        std::vector<std::string> args;
        int status;
        bool answered; // something on standard output
        std::string err;
    };
    // Words after --help and --version are ignored. Option names are matched by case, unlike
    // stems, and a lone -- is read as options that name no file.
    const entry_case cases[] = {
        {{"--help", "3"}, 0, true, ""},
        {{"--version", "x"}, 0, true, ""},
        {{"--HELP"},
         1,
         false,
         "fanfoldr: unrecognized option '--HELP'\nTry 'fanfoldr --help' for more information.\n"},
        {{"--NOTES"},
         1,
         false,
         "fanfoldr: unrecognized option '--NOTES'\nTry 'fanfoldr --help' for more information.\n"},
        {{"--"},
         1,
         false,
         "fanfoldr: missing file operand\nTry 'fanfoldr --help' for more information.\n"},
    };
    for (const entry_case& c : cases) {
        scratch_dir dir;
        // This source would suit the stem --NOTES, so the unrecognized option error shows that the
        // word is not tried as a file name.
        dir.write("--NOTES.TXT", source_text);
        const run_result r = run(dir, c.args);
        EXPECT_EQ(r.status, c.status) << c.args[0];
        EXPECT_EQ(!r.out.empty(), c.answered) << c.args[0] << ": " << r.out;
        EXPECT_EQ(r.err, c.err) << c.args[0];
        EXPECT_FALSE(dir.exists("--NOTES.ANS")) << c.args[0];
    }
}

} // namespace
} // namespace fanfoldr::e2e
