// The terminal rows of the environment table: signals during a conversion and at the key wait,
// Ctrl-Z at the key wait followed by fg or bg, and background jobs. Each runs in a tmux pane,
// states its exit status, and checks that the terminal's modes and default colours are back
// once the program is gone (the shell prints "#" after it, whose colours are read).
#include "e2e/tmux.hpp"
#include "support/fatal_signals.hpp"
#include "support/task_state.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace fanfoldr::e2e {
namespace {

using fanfoldr::testing::fatal_signals;

// After the program the pane's shell records the modes, then prints "#" in its own colours.
const std::string modes_after = "; stty -g > .after; printf '#'";

// The pane's shell records the modes before and after, and its own pid becomes the program's.
std::string recorded(const std::string& args, const std::string& shell_first = "") {
    // The program's words are single-quoted; inside the inner sh -c they are closed and
    // reopened around an escaped quote.
    std::string words;
    for (const std::string& word : program_command()) words += "'\\''" + word + "'\\'' ";
    return shell_first + "stty -g > .before; sh -c 'echo $$ > .pid; exec " + words + args +
           "'; echo $? > .status" + modes_after + "; : > .done; sleep 60";
}

pid_t program_pid(const scratch_dir& dir) {
    for (int i = 0; i < 500; ++i) {
        const std::string text = dir.read(".pid");
        if (!text.empty() && text.back() == '\n') return std::stoi(text);
        std::this_thread::sleep_for(10ms);
    }
    return -1;
}

// The "#" the shell printed after the program, and its colours.
::testing::AssertionResult colours_back(const tmux_pane& pane) {
    for (const auto& line : pane.cells())
        for (const cell& c : line)
            if (c.glyph == "#") {
                if (c.foreground == 39 && c.background == 49) return ::testing::AssertionSuccess();
                return ::testing::AssertionFailure() << "text after the program in colours "
                                                     << c.foreground << ";" << c.background;
            }
    return ::testing::AssertionFailure() << "the shell's # is not on the pane";
}

class TerminalRow : public tmux_test {
  protected:
    void expect_terminal_back(const tmux_pane& pane) const {
        EXPECT_EQ(dir.read(".after"), dir.read(".before")) << "terminal modes not restored";
        EXPECT_TRUE(colours_back(pane));
    }
};

class FatalSignal : public TerminalRow, public ::testing::WithParamInterface<int> {};

TEST_P(FatalSignal, AtTheKeyWaitPutsTheTerminalBackAndDiesOfIt) {
    dir.write("REPORT.TXT", "\x1a");
    tmux_pane pane(dir, recorded(" report"));
    ASSERT_TRUE(pane.wait_for_text("Hit any key to return to system"));
    const pid_t pid = program_pid(dir);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(testing::wait_until_sleeping_in(testing::task_of(pid), SYS_read)) << "no key wait";
    ::kill(pid, GetParam());
    ASSERT_TRUE(pane.wait_until_done(dir)) << "the signal did not end the run";
    EXPECT_EQ(dir.read(".status"), std::to_string(128 + GetParam()) + "\n");
    expect_terminal_back(pane);
}

TEST_P(FatalSignal, DuringTheConversionResetsTheColoursAndDiesOfIt) {
    // The plain picture is a FIFO whose reader never reads: the run waits in its writes, with
    // the screen painted and its colours in force.
    dir.write("REPORT.TXT", lines(6000, "some text"));
    ASSERT_EQ(::mkfifo((dir / "REPORT.ASC").c_str(), 0644), 0);
    const int reader = ::open((dir / "REPORT.ASC").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    tmux_pane pane(dir, recorded(" report"));
    ASSERT_TRUE(pane.wait_for_text("ASCII Output: REPORT.ASC"));
    const pid_t pid = program_pid(dir);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(testing::wait_until_sleeping_in(testing::task_of(pid), SYS_write))
        << "the run does not wait in a write";
    ::kill(pid, GetParam());
    const bool done = pane.wait_until_done(dir);
    ::close(reader);
    ASSERT_TRUE(done) << "the signal did not end the run";
    EXPECT_EQ(dir.read(".status"), std::to_string(128 + GetParam()) + "\n");
    expect_terminal_back(pane);
}

INSTANTIATE_TEST_SUITE_P(Signals, FatalSignal, ::testing::ValuesIn(fatal_signals),
                         [](const auto& info) {
                             std::string name = ::sigabbrev_np(info.param);
                             return name;
                         });

// Ctrl-Z at the key wait, in a shell with job control; then the script takes the job back
// with fg (one key, not echoed, ends the wait) or lets it go on with bg (the wait ends as if
// input were redirected).
struct stop_row {
    const char* name;
    const char* resume; // the shell's command after the stop
    bool key_needed;
};

void PrintTo(const stop_row& row, std::ostream* out) {
    *out << row.name;
}

class StopAtTheKeyWait : public TerminalRow, public ::testing::WithParamInterface<stop_row> {};

TEST_P(StopAtTheKeyWait, GivesTheModesBackWhileStopped) {
    if (valgrind_logs()) GTEST_SKIP() << "under valgrind a process that raises SIGTSTP goes on";
    const stop_row& row = GetParam();
    dir.write("REPORT.TXT", "\x1a");
    const std::string command =
        "set -m; stty -g > .before; " +
        run_and_record(std::string("report; stty -g > .stopped; ") + row.resume, modes_after);
    tmux_pane pane(dir, command);
    ASSERT_TRUE(pane.wait_for_text("Hit any key to return to system"));
    ASSERT_TRUE(pane.wait_until_reading_a_key()) << "no key wait";
    pane.keys("C-z");
    ASSERT_TRUE(wait_for_line(dir, ".stopped")) << "the job did not stop";
    EXPECT_EQ(dir.read(".stopped"), dir.read(".before")) << "stopped with the terminal quiet";

    if (row.key_needed) {
        EXPECT_TRUE(pane.wait_until_reading_a_key()) << "no key wait after fg";
        pane.press_keys_until_done(dir);
    }
    ASSERT_TRUE(pane.wait_until_done(dir)) << "the wait did not end";
    EXPECT_EQ(dir.read(".status"), "62\n");
    expect_terminal_back(pane);
    // The key that ended the wait was not echoed.
    EXPECT_EQ(pane.plain().find("systemx"), std::string::npos);
    for (const auto& line : pane.cells())
        EXPECT_FALSE(!line.empty() && line.front().glyph == "x" &&
                     (line.size() < 2 || line[1].glyph == " "))
            << "a lone x on the pane";
}

INSTANTIATE_TEST_SUITE_P(Resume, StopAtTheKeyWait,
                         ::testing::Values(stop_row{"Foreground", "fg", true},
                                           stop_row{"Background", "bg; wait %1", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Stops at the key wait, each followed by fg after the shell has put its own modes back (as a
// shell does when a job stops): by Ctrl-Z, which the program sees and answers by giving the
// modes back first, or by SIGSTOP, which it cannot see. Every fg finds the wait quiet again,
// and at the end one key, unechoed, ends it.
struct resume_row {
    const char* name;
    std::vector<std::string> stops; // "C-z" typed, or "STOP" sent
};

void PrintTo(const resume_row& row, std::ostream* out) {
    *out << row.name;
}

// The pane's terminal without echo and without line editing, as the key wait has it.
bool pane_is_quiet(const tmux_pane& pane) {
    std::string tty = pane.tmux({"display", "-p", "#{pane_tty}"});
    while (!tty.empty() && tty.back() == '\n') tty.pop_back();
    const std::string modes = run_program({"stty", "-F", tty, "-a"});
    std::vector<std::string> words;
    std::string word;
    for (const char c : modes + " ") {
        if (c == ' ' || c == ';' || c == '\n') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    const auto has = [&](const char* w) { return std::ranges::find(words, w) != words.end(); };
    return has("-icanon") && has("-echo");
}

class ResumeAtTheKeyWait : public TerminalRow, public ::testing::WithParamInterface<resume_row> {};

TEST_P(ResumeAtTheKeyWait, EveryForegroundGoesQuietAgainAndOneKeyEndsTheWait) {
    if (valgrind_logs()) GTEST_SKIP() << "under valgrind a process that raises SIGTSTP goes on";
    const resume_row& row = GetParam();
    dir.write("REPORT.TXT", "\x1a");
    std::string words;
    for (const std::string& word : program_command()) words += "'\\''" + word + "'\\'' ";
    std::string command =
        "set -m; stty -g > .before; sh -c 'echo $$ > .pid; exec " + words + "report'";
    for (std::size_t i = 1; i <= row.stops.size(); ++i)
        command += "; stty -g > .stopped" + std::to_string(i) +
                   "; stty \"$(cat .before)\"; fg > /dev/null";
    command += "; echo $? > .status" + modes_after + "; : > .done; sleep 60";
    tmux_pane pane(dir, command);
    ASSERT_TRUE(pane.wait_for_text("Hit any key to return to system"));
    const pid_t pid = program_pid(dir);
    ASSERT_GT(pid, 0);
    for (std::size_t i = 1; i <= row.stops.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "stop " << i);
        ASSERT_TRUE(testing::wait_until_sleeping_in(testing::task_of(pid), SYS_read))
            << "no key wait";
        const bool typed = row.stops[i - 1] == "C-z";
        if (typed)
            pane.keys("C-z");
        else
            ::kill(pid, SIGSTOP);
        const std::string stopped = ".stopped" + std::to_string(i);
        ASSERT_TRUE(wait_for_line(dir, stopped)) << "the job did not stop";
        if (typed) {
            EXPECT_EQ(dir.read(stopped), dir.read(".before")) << "stopped while quiet";
        }
        bool quiet = false;
        for (int t = 0; t < 100 && !(quiet = pane_is_quiet(pane)); ++t)
            std::this_thread::sleep_for(20ms);
        EXPECT_TRUE(quiet) << "continued in the foreground with echo and line editing";
    }
    ASSERT_TRUE(testing::wait_until_sleeping_in(testing::task_of(pid), SYS_read))
        << "no key wait at the end";
    pane.keys("x");
    ASSERT_TRUE(pane.wait_until_done(dir, 3s)) << "one key did not end the wait";
    EXPECT_EQ(dir.read(".status"), "62\n");
    expect_terminal_back(pane);
    EXPECT_EQ(pane.plain().find("systemx"), std::string::npos) << "the key was echoed";
}

INSTANTIATE_TEST_SUITE_P(Stops, ResumeAtTheKeyWait,
                         ::testing::Values(resume_row{"StopSignalThenForeground", {"STOP"}},
                                           resume_row{"CtrlZTwice", {"C-z", "C-z"}},
                                           resume_row{"StopSignalThenCtrlZ", {"STOP", "C-z"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A job started in the background neither paints nor waits, touches no mode and is never
// stopped; its report still reaches the terminal. "tostop" stops a background job that writes
// to the terminal unless it ignores SIGTTOU.
class BackgroundJob : public TerminalRow, public ::testing::WithParamInterface<bool> {};

TEST_P(BackgroundJob, EndsWithItsStatusAndLeavesTheScreenAlone) {
    dir.write("X.TXT", "hello\r\n");
    const std::string command = std::string("set -m; ") + (GetParam() ? "stty tostop; " : "") +
                                "stty -g > .before; " +
                                run_and_record("x 0 & wait $!", modes_after);
    tmux_pane pane(dir, command);
    ASSERT_TRUE(pane.wait_until_done(dir)) << "the background job did not end (stopped?)";
    EXPECT_EQ(dir.read(".status"), "5\n");
    expect_terminal_back(pane);
    const std::string shown = pane.plain();
    EXPECT_NE(shown.find("Illegal function call in module FANFOLDR at address "), std::string::npos)
        << shown;
    EXPECT_EQ(shown.find("Fanfoldr.EXE"), std::string::npos) << "painted from the background";
    EXPECT_EQ(shown.find("Hit any key"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Tostop, BackgroundJob, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Tostop" : "NoTostop"; });

// The option command line is a filter like cat: a background job of it that writes to the
// terminal under "tostop", or reads its standard input from the terminal, is stopped (the
// shell's wait ends with 128 + SIGTTOU or SIGTTIN) instead of writing or failing anyway.
struct background_filter_row {
    const char* name;
    const char* shell_first;
    const char* args;
    int stop_signal;
};

class BackgroundFilter : public TerminalRow,
                         public ::testing::WithParamInterface<background_filter_row> {};

TEST_P(BackgroundFilter, IsStoppedAsAnyFilterIs) {
    if (valgrind_logs()) GTEST_SKIP() << "under valgrind a read or write that stops spins";
    dir.write("x.txt", "hello\n");
    const background_filter_row& row = GetParam();
    const std::string command = std::string("set -m; ") + row.shell_first + program_words() +
                                row.args +
                                " & wait $!; echo $? > .status; kill -KILL %1; stty -tostop;"
                                " : > .done; sleep 60";
    tmux_pane pane(dir, command);
    ASSERT_TRUE(pane.wait_until_done(dir)) << "the background job did not stop nor end";
    EXPECT_EQ(dir.read(".status"), std::to_string(128 + row.stop_signal) + "\n") << pane.plain();
    EXPECT_EQ(pane.plain().find("fanfoldr:"), std::string::npos) << pane.plain();
}

INSTANTIATE_TEST_SUITE_P(
    OptionRun, BackgroundFilter,
    ::testing::Values(background_filter_row{"WritesUnderTostop", "stty tostop; ",
                                            "--stdout=asc -- x.txt", SIGTTOU},
                      background_filter_row{"ReadsTheTerminal", "", "--stdout=asc -", SIGTTIN}),
    [](const auto& info) { return std::string(info.param.name); });

// A PDF is binary: to the terminal it is refused as a usage error, its message on the pane and
// no byte of the document there; from the same terminal through a pipe it goes out.
TEST_F(TerminalRow, PdfToTheTerminalIsRefused) {
    if (run(dir, {"--help"}).out.find("no PDF output") != std::string::npos)
        GTEST_SKIP() << "this build has no PDF output";
    dir.write("notes.txt", "a line\n");
    const tmux_pane pane(dir, run_and_record(" --stdout=pdf -- notes.txt",
                                             "; " + program_words() +
                                                 "--stdout=pdf -- notes.txt | head -c 5 > head"));
    ASSERT_TRUE(pane.wait_until_done(dir));
    EXPECT_EQ(dir.read(".status"), "1\n");
    const auto grid = pane.cells();
    EXPECT_EQ(row_text(grid, 1),
              "fanfoldr: --stdout=pdf: no PDF to a terminal: send it to a file or a pipe");
    EXPECT_EQ(row_text(grid, 2), "Try 'fanfoldr --help' for more information.");
    EXPECT_EQ(dir.read("head"), "%PDF-");
    EXPECT_EQ(entries(dir), (std::vector<std::string>{".done", ".status", "head", "notes.txt"}));
}

} // namespace
} // namespace fanfoldr::e2e
