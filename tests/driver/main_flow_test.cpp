/*
 * Runs the whole program through run_program on a platform made of lambdas, so that exit status,
 * files, screen and both output streams can be compared without a terminal. All tests but the last
 * go through the harness: they lay out files in its memory file system, call run with a command
 * tail and read back what was kept. The seams also add a word each to one shared event list, and
 * that list is what proves the order of painting, printing, closing and waiting for a key.
 */
#include "base/run_error.hpp"
#include "driver/main_flow.hpp"
#include "support/memory_files.hpp"
#include "support/picture_sizes.hpp"
#include "support/report.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fanfoldr {
namespace {

using testing::memory_files;

// A whole run in memory: files in a memory file system, standard output and the screen kept.
struct harness {
    memory_files fs;
    std::string out;
    std::string err;
    // One word per seam call, in the order of the calls; reads and writes of files leave no word
    // here.
    std::vector<std::string> events;
    bool console_session = false;
    // A copy of the latest painted screen; each paint replaces the one before.
    console last_screen;
    // Changes the file seam of the run, after the harness has set it up.
    std::function<void(file_system&)> adjust = [](file_system&) {};

    // The kept output and events are not cleared, so a second run on one harness adds to those of
    // the first.
    int run(std::string_view tail) {
        platform os;
        os.files = fs.seam();
        os.command_tail = [tail = std::string(tail)] { return tail; };
        os.paint = [this](console& screen) {
            last_screen = screen;
            events.push_back("paint");
        };
        os.write_stdout = [this](std::string_view bytes) {
            out += bytes;
            events.push_back("stdout");
        };
        os.write_stderr = [this](std::string_view line) {
            err += line;
            events.push_back("stderr");
        };
        os.is_console_session = [this] { return console_session; };
        os.wait_key = [this] { events.push_back("key"); };
        // Taken out before the seam is replaced: a lambda that called os.files.close would reach
        // itself and never return.
        const auto close = os.files.close;
        os.files.close = [this, close](file_handle file) {
            events.push_back("close");
            close(file);
        };
        adjust(os.files);
        return run_program(os);
    }

    // Rows and columns count from 1. Trailing blanks are cut; for a blank row find_last_not_of
    // gives npos, npos + 1 wraps to 0, and the text is empty.
    std::string row(int r) const {
        std::string text;
        for (int c = 1; c <= console_columns; ++c)
            text += static_cast<char>(last_screen.at(r, c).glyph);
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }
};

TEST(MainFlow, ConvertsAndCountsTruncatedLines) {
    harness h;
    // Lines of 70, 5 and 80 characters: the last counts although no line end follows it, which
    // makes converted(3), and the two long ones make the 2 of the warning.
    h.fs.files["/work/REPORT.TXT"] = std::string(70, 'x') + "\r\nshort\r\n" + std::string(80, 'y');
    EXPECT_EQ(h.run("report"), exit_converted);
    EXPECT_EQ(h.out, "");
    EXPECT_EQ(h.fs.files["/work/REPORT.ANS"].size(), testing::converted(3).ans);
    EXPECT_EQ(h.fs.files["/work/REPORT.ASC"].size(), testing::converted(3).asc);
    EXPECT_TRUE(h.fs.open_handles.empty());
    EXPECT_EQ(h.row(20), "                        WARNING!  2  Lines were truncated.");
    EXPECT_EQ(h.last_screen.row, 23);
    EXPECT_EQ(h.last_screen.column, 1);
}

TEST(MainFlow, UnusableStemsShowUsageAndOpenNothing) {
    // No name, blanks, a name with its extension, a name without a file and a file of no bytes all
    // end alike.
    for (const char* tail : {"", "    ", "notes.txt 5", "missing", "empty"}) {
        harness h;
        h.fs.files["/work/NOTES.TXT"] = "text";
        h.fs.files["/work/EMPTY.TXT"] = "";
        EXPECT_EQ(h.run(tail), exit_usage) << tail;
        EXPECT_EQ(h.fs.files.size(), 2u) << tail;
        EXPECT_EQ(h.out, "");
        // Index 11 is column 12, and the heading is 20 characters long.
        EXPECT_EQ(h.row(10).substr(11, 20), "Command Line Syntax:");
        EXPECT_EQ(h.last_screen.row, 22);
    }
}

TEST(MainFlow, TheHintForAWholeNameComesAfterTheUsageScreenIsPainted) {
    harness h;
    EXPECT_EQ(h.run(" Notes.Txt"), exit_usage);
    EXPECT_EQ(h.err, "fanfoldr: to convert a file by its whole name: fanfoldr -- Notes.Txt\n");
    EXPECT_EQ(h.events, (std::vector<std::string>{"paint", "paint", "stderr"}));
    EXPECT_EQ(h.out, "");
}

TEST(MainFlow, ColumnOverflowStopsBeforeStatusLinesAndOutputs) {
    harness h;
    h.fs.files["/work/NOTES.TXT"] = "text";
    EXPECT_EQ(h.run("notes 70000"), err::overflow);
    EXPECT_EQ(h.fs.files.size(), 1u);
    EXPECT_EQ(h.row(12), "");
    // The line end is 2 characters, "Overflow" 8 and " in " 4; what follows is not compared.
    EXPECT_EQ(h.out.substr(0, 2 + 8 + 4), "\r\nOverflow in ");
}

TEST(MainFlow, ReportComesBeforeTheFilesAreClosedAndKeyWaitOnlyOnTheConsole) {
    for (bool session : {false, true}) {
        harness h;
        h.console_session = session;
        // One byte, so the source is not refused as empty, yet the input ends before a first line:
        // stopped_after(0).
        h.fs.files["/work/NOTES.TXT"] = "\x1a";
        EXPECT_EQ(h.run("notes"), err::input_past_end);
        // The probe opens and closes the source once on its own.
        std::vector<std::string> expected{"paint",  "close", "paint", "paint",
                                          "stdout", "close", "close", "close"};
        if (session) expected.insert(expected.end(), {"stdout", "key", "stdout"});
        EXPECT_EQ(h.events, expected);
        const std::string prompt = "\r\nHit any key to return to system\r\n";
        // The text is written in two parts, before and after the key, which `out` joins again.
        EXPECT_EQ(h.out.ends_with(prompt), session);
        EXPECT_EQ(h.fs.files["/work/NOTES.ANS"].size(), testing::stopped_after(0).ans);
        EXPECT_EQ(h.fs.files["/work/NOTES.ASC"].size(), testing::stopped_after(0).asc);
    }
}

TEST(MainFlow, NonNumericColumnWritesEdgesThenStops) {
    harness h;
    // The empty first line gets through with a column that is no number; the second stops the run,
    // hence stopped_after(1).
    h.fs.files["/work/NOTES.TXT"] = "\r\nabc\r\n";
    EXPECT_EQ(h.run("notes abc"), err::illegal_function_call);
    EXPECT_EQ(h.fs.files["/work/NOTES.ASC"].size(), testing::stopped_after(1).asc);
    EXPECT_EQ(h.row(12), "                          Source File: NOTES.TXT");
}

// A fault of the program itself, not a run error, still ends with one report and every file
// closed, after the report.
TEST(MainFlow, AnyOtherExceptionEndsLikeARunError) {
    harness h;
    h.fs.files["/work/NOTES.TXT"] = "Hello\r\n";
    h.adjust = [](file_system& files) {
        files.read = [](file_handle, char*, std::size_t) -> std::size_t {
            throw std::length_error("a text past its limit");
        };
    };
    EXPECT_EQ(h.run("notes"), err::illegal_function_call);
    EXPECT_TRUE(testing::is_report(h.out, "Illegal function call")) << h.out;
    EXPECT_TRUE(h.fs.open_handles.empty());
    const std::vector<std::string> ending{"stdout", "close", "close", "close"};
    // Guards the step back from end() below, whose 4 has to stay the size of `ending`.
    ASSERT_GE(h.events.size(), ending.size());
    EXPECT_TRUE(std::equal(ending.begin(), ending.end(), h.events.end() - 4));
}

// A file seam with nothing set answers as an empty system with no drive: the run ends with the
// report of a drive that is not there, never through a call to nothing.
TEST(MainFlow, AnUnsetFileSeamIsAFileSystemWithoutDrives) {
    platform os;
    std::string out;
    os.command_tail = [] { return std::string("notes"); };
    os.write_stdout = [&](std::string_view bytes) { out += bytes; };
    EXPECT_EQ(run_program(os), err::device_unavailable);
    EXPECT_TRUE(testing::is_report(out, "Device unavailable")) << out;
}

} // namespace
} // namespace fanfoldr
