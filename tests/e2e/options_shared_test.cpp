// The option command line's cases on which every build agrees, run against this build's program
// and, in the Wine tests, against fanfoldr.exe.
#include "e2e/harness.hpp"
#include "e2e/option_cases.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace fanfoldr::e2e {
namespace {

// Each case gets a fresh directory holding notes.txt alone, so the listing at the end shows up any
// picture or leftover file a refused command line made.
TEST(OptionUsage, EveryUsageErrorWritesNothingAndSaysWhatIsWrong) {
    for (const auto& [args, problem] : usage_error_cases()) {
        scratch_dir dir;
        dir.write("notes.txt", hello);
        const run_result r = run(dir, args);
        // No case has an empty argument list, so args[0] exists to label a failure.
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_EQ(r.out, "") << args[0];
        EXPECT_EQ(r.err, "fanfoldr: " + problem + "\n" + try_help) << args[0];
        EXPECT_EQ(entries(dir), std::vector<std::string>{"notes.txt"}) << args[0];
    }
}

// Whatever else the line holds, even an option this build refuses, --help answers the help.
TEST(OptionUsage, HelpAnywhereAnswersTheHelp) {
    scratch_dir dir;
    dir.write("notes.txt", hello);
    const run_result help = run(dir, {"--help"});
    ASSERT_EQ(help.status, 0);
    const std::vector<std::string> lines[] = {
        {"--png", "--help"},
        {"--png", "notes.txt", "--hel"},
        {"--bogus", "--help"},
        {"--stdout=asc", "--png", "--help", "-"},
        {"--column=0", "--help", "notes.txt"},
    };
    for (const std::vector<std::string>& args : lines) {
        const run_result r = run(dir, args);
        EXPECT_EQ(r.status, 0) << args[0] << " " << args[1];
        EXPECT_EQ(r.err, "") << args[0] << " " << args[1];
        EXPECT_EQ(r.out, help.out) << args[0] << " " << args[1];
    }
    EXPECT_EQ(entries(dir), std::vector<std::string>{"notes.txt"});
}

// A name that begins with dots keeps them; a directory is no text, refused with nothing written
// for it, and the others go on.
TEST(OptionNames, DotNamesKeepTheirDotsAndADirectoryIsRefused) {
    scratch_dir dir;
    dir.write("..hidden", hello);
    dir.write("notes.txt", hello);
    std::filesystem::create_directory(dir / "docs");
    const run_result r = run(dir, {"--", "docs", "..hidden", "docs/", ".", "..", "notes.txt"});
    EXPECT_EQ(r.status, 75);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "fanfoldr: docs: Path/File access error\n"
                     "fanfoldr: docs/: Path/File access error\n"
                     "fanfoldr: .: Path/File access error\n"
                     "fanfoldr: ..: Path/File access error\n");
    EXPECT_EQ(entries(dir),
              (std::vector<std::string>{"..hidden", "..hidden.ans", "..hidden.asc", "docs",
                                        "notes.ans", "notes.asc", "notes.txt"}));
    EXPECT_EQ(entries(dir / "docs"), std::vector<std::string>{});
    EXPECT_EQ(dir.read("..hidden.asc").size(), hello_asc);
}

TEST(OptionStdout, OnlyTheChosenPictureFromAFileOrStandardInput) {
    // One ordinary run makes the reference pictures here; the four --stdout runs below must print
    // the same bytes.
    scratch_dir pictures;
    pictures.write("notes.txt", hello);
    ASSERT_EQ(run(pictures, {"--", "notes.txt"}).status, 0);
    for (const char* picture : {"ans", "asc"}) {
        for (const bool from_stdin : {false, true}) {
            SCOPED_TRACE(std::string(picture) + (from_stdin ? " from -" : " from a file"));
            scratch_dir dir;
            dir.write("notes.txt", hello);
            // A named string, because run gets only a pointer into it, which must stay valid
            // during the call.
            const std::string stdin_path = (dir / "notes.txt").string();
            const run_result r =
                run(dir, {std::string("--stdout=") + picture, from_stdin ? "-" : "notes.txt"},
                    {.stdin_from = from_stdin ? stdin_path.c_str() : nullptr});
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.out, pictures.read(std::string("notes.") + picture));
            EXPECT_EQ(entries(dir), std::vector<std::string>{"notes.txt"});
        }
    }
}

// Six kinds of file as Linux and Windows write them, read in this mode's default way.
TEST(OptionReading, TodaysFilesBecomeWholeLinesOfCodePage437) {
    for (const kind_case& c : kind_cases()) {
        SCOPED_TRACE(c.name);
        scratch_dir dir;
        dir.write("file.txt", c.bytes);
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "--quiet");
        args.push_back("file.txt");
        const run_result r = run(dir, args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(text_lines(dir.read("file.asc")), c.texts);
        // The top edge, no DOS prologue before it, and a line of 109 bytes per text line and
        // for the bottom edge.
        EXPECT_EQ(dir.read("file.ans").size(), 93u + 109 * (c.texts.size() + 1));
    }
}

// A failure at a picture names it after the file; one at the source names the file alone.
TEST(OptionFiles, AFailureAtAPictureNamesThePicture) {
    scratch_dir dir;
    dir.write("notes.txt", hello);
    dir.write("LGPL-2.1", hello);
    std::filesystem::create_directory(dir / "LGPL-2.1.asc");
    const run_result r = run(dir, {"--", "notes.txt", "missing", "LGPL-2.1"});
    EXPECT_EQ(r.status, 53);
    EXPECT_EQ(r.err, "fanfoldr: missing: File not found\n"
                     "fanfoldr: LGPL-2.1: LGPL-2.1.asc: Path/File access error\n");
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"LGPL-2.1", "LGPL-2.1.asc", "notes.ans",
                                                      "notes.asc", "notes.txt"}));
}

// Long lines of words, of one long word and of indentation: the text columns of the wrapped
// picture, joined again, give every byte of the text in order, but for the one blank that each
// break drops. Nothing is reported for wrapping; --truncate counts what it cuts.
TEST(OptionReading, AWrappedPictureHoldsEveryByteOfTheTextInOrder) {
    std::string text;
    int long_lines = 0;
    std::uint32_t seed = 7;
    for (int line = 0; line < 200; ++line) {
        std::string words(line % 7 == 0 ? 12 : 0, ' ');
        const int count = static_cast<int>((seed = seed * 1664525u + 1013904223u) >> 24);
        for (int w = 0; w < count; ++w) {
            seed = seed * 1664525u + 1013904223u;
            words += std::string(1 + (seed >> 27) * (line % 5 == 0 ? 9 : 1), 'a' + w % 26);
            words += (seed >> 8 & 7) == 0 ? "  " : " ";
        }
        long_lines += words.size() > 69 ? 1 : 0;
        text += words + (line % 3 == 0 ? "\r\n" : "\n");
    }
    // And a line longer than a read block, which the reader hands out in pieces.
    std::string longest;
    while (longest.size() < 600000) longest += "word" + std::to_string(longest.size() % 977) + " ";
    text += longest + "\n";
    ++long_lines;
    scratch_dir dir;
    dir.write("words.txt", text);
    const run_result r = run(dir, {"--page-length=0", "--", "words.txt"});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::string asc = dir.read("words.asc");
    std::string shown;
    for (std::size_t at = 81; at + 2 * 81 <= asc.size(); at += 81) shown += asc.substr(at + 5, 69);
    const auto letters = [](const std::string& bytes) {
        std::string kept;
        for (const char c : bytes)
            if (c != ' ' && c != '\r' && c != '\n') kept += c;
        return kept;
    };
    EXPECT_EQ(letters(shown), letters(text));
    const run_result cut = run(dir, {"--truncate", "--", "words.txt"});
    ASSERT_EQ(cut.status, 0);
    ASSERT_GT(long_lines, 50);
    EXPECT_EQ(cut.err,
              "fanfoldr: words.txt: " + std::to_string(long_lines) + " lines were truncated\n");
    EXPECT_LT(dir.read("words.asc").size(), asc.size());
}

// Standard output that is the file itself is refused before anything is read, as cat refuses
// an input file that is the output file: it would grow as fast as it is read, for ever.
TEST(OptionStdout, StandardOutputThatIsTheFileItselfIsRefused) {
    scratch_dir dir;
    const std::string text = lines(5000, "some text");
    dir.write("s.txt", text);
    const run_result r = run(dir, {"--stdout=asc", "--", "s.txt"},
                             {.stdout_to = "s.txt", .hang_after = std::chrono::seconds(20)});
    EXPECT_EQ(r.status, 75);
    EXPECT_EQ(r.err, "fanfoldr: s.txt: Path/File access error\n");
    EXPECT_TRUE(dir.read("s.txt") == text) << "the file changed";
    const run_result piped =
        run(dir, {"--stdout=asc", "-"},
            {.stdout_to = "s.txt", .stdin_from = "s.txt", .hang_after = std::chrono::seconds(20)});
    EXPECT_EQ(piped.status, 75);
    EXPECT_EQ(piped.err, "fanfoldr: -: Path/File access error\n");
    EXPECT_TRUE(dir.read("s.txt") == text) << "the file changed";
}

// Two files of one run whose pictures would be one file, or a picture that would be a file of
// the run: that file is not converted, the message names the picture, and the others go on.
TEST(OptionNames, FilesOfOneRunThatWouldShareAPictureAreRefused) {
    scratch_dir dir;
    std::filesystem::create_directory(dir / "a");
    std::filesystem::create_directory(dir / "b");
    std::filesystem::create_directory(dir / "out");
    dir.write("a/x.txt", "from a\n");
    dir.write("b/x.txt", "from b\n");
    dir.write("notes.txt", hello);
    dir.write("notes.asc", "the user's own");
    const run_result r =
        run(dir, {"--output-dir=out/", "--", "a/x.txt", "b/x.txt", "notes.txt", "notes.asc"});
    EXPECT_EQ(r.status, 58);
    EXPECT_EQ(r.err, "fanfoldr: b/x.txt: out/x.ans: File already exists\n");
    EXPECT_NE(dir.read("out/x.asc").find("from a"), std::string::npos);
    EXPECT_TRUE(dir.exists("out/notes.asc"));
    EXPECT_EQ(dir.read("notes.asc"), "the user's own");

    const run_result beside = run(dir, {"--quiet", "--", "notes.txt", "notes.asc"});
    EXPECT_EQ(beside.status, 58);
    EXPECT_EQ(beside.err, "fanfoldr: notes.txt: notes.asc: File already exists\n");
    EXPECT_EQ(dir.read("notes.asc"), "the user's own");
    EXPECT_FALSE(dir.exists("notes.ans"));

    // A FILE of the run that is not there yet is no picture either, in either order.
    dir.write("n.txt", hello);
    for (const auto& files : {std::vector<std::string>{"--quiet", "--", "n.txt", "n.asc"},
                              std::vector<std::string>{"--quiet", "--", "n.asc", "n.txt"}}) {
        const run_result missing = run(dir, files);
        EXPECT_EQ(missing.status, files[2] == "n.txt" ? 58 : 53) << missing.err;
        EXPECT_NE(missing.err.find("fanfoldr: n.txt: n.asc: File already exists\n"),
                  std::string::npos)
            << missing.err;
        EXPECT_FALSE(dir.exists("n.asc"));
        EXPECT_FALSE(dir.exists("n.ans"));
    }
}

} // namespace
} // namespace fanfoldr::e2e
