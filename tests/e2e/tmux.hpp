// A real terminal for the end-to-end tests: tmux runs a shell command in an 80x25 pane of its
// own server, and the pane is read back with its colours and cursor.
#pragma once

#include "e2e/harness.hpp"
#include "screen/drawn_screens.hpp"
#include "support/task_state.hpp"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace fanfoldr::e2e {

using namespace std::chrono_literals;

constexpr int rows = 25;
constexpr int columns = 80;

// Runs a program, returns its standard output; the status goes to *status. A program that
// leaves a daemon behind (the first tmux command starts the server) must not be read, or the
// read would last as long as the daemon: capture is false for it.
inline std::string run_program(const std::vector<std::string>& args, int* status = nullptr,
                               bool capture = true) {
    int out[2];
    if (::pipe(out) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(capture ? out[1] : null, 1);
        ::dup2(null, 2);
        ::close(out[1]);
        ::close(out[0]);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    std::string bytes;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    if (status) *status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    return bytes;
}

inline bool tmux_installed() {
    int status = -1;
    run_program({"tmux", "-V"}, &status);
    return status == 0;
}

struct cell {
    std::string glyph;
    int foreground = 39; // SGR numbers; 39 and 49 are the terminal's defaults
    int background = 49;
};

// The pane as capture-pane -e -N gives it: SGR changes carried from cell to cell and line to
// line, every row its full width.
inline std::vector<std::vector<cell>> parse_capture(const std::string& captured) {
    std::vector<std::vector<cell>> grid;
    cell pen;
    std::vector<cell> line;
    for (std::size_t i = 0; i < captured.size();) {
        if (captured[i] == '\n') {
            grid.push_back(std::move(line));
            line.clear();
            ++i;
        } else if (captured[i] == '\x1b' && i + 1 < captured.size() && captured[i + 1] == '[') {
            const std::size_t end = captured.find('m', i);
            std::vector<int> numbers;
            std::size_t start = i + 2;
            while (start <= end) {
                std::size_t stop = std::min(captured.find(';', start), end);
                numbers.push_back(stop == start ? 0
                                                : std::stoi(captured.substr(start, stop - start)));
                start = stop + 1;
            }
            for (std::size_t k = 0; k < numbers.size(); ++k) {
                const int n = numbers[k];
                if (n == 0)
                    pen.foreground = 39, pen.background = 49;
                else if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97) || n == 39)
                    pen.foreground = n;
                else if ((n >= 40 && n <= 47) || (n >= 100 && n <= 107) || n == 49)
                    pen.background = n;
                else if (n == 38 || n == 48)
                    k += 2; // an indexed colour: never ours
            }
            i = end + 1;
        } else {
            const std::string rest = captured.substr(i, 4);
            const std::string glyph = testing::utf8_characters(rest).front();
            line.push_back(cell{glyph, pen.foreground, pen.background});
            i += glyph.size();
        }
    }
    if (!line.empty()) grid.push_back(std::move(line));
    return grid;
}

// A tmux server of its own, with one 80x25 pane running a shell command in a directory.
class tmux_pane {
  public:
    tmux_pane(const scratch_dir& dir, const std::string& command)
        : socket_("fanfoldr-screen-" + std::to_string(::getpid()) + "-" +
                  std::to_string(next_id_++)) {
        tmux({"start-server",
              ";",
              "set",
              "-g",
              "status",
              "off",
              ";",
              "set",
              "-g",
              "remain-on-exit",
              "on",
              ";",
              "set",
              "-g",
              "remain-on-exit-format",
              "",
              ";",
              "set",
              "-g",
              "default-shell",
              "/bin/sh",
              ";",
              "new-session",
              "-d",
              "-x",
              std::to_string(columns),
              "-y",
              std::to_string(rows),
              "-c",
              dir.path.string(),
              command,
              ";",
              "run-shell",
              "-b",
              watchdog()},
             false);
    }
    ~tmux_pane() { tmux({"kill-server"}); }
    tmux_pane(const tmux_pane&) = delete;
    tmux_pane& operator=(const tmux_pane&) = delete;

    std::string tmux(const std::vector<std::string>& args, bool capture = true) const {
        std::vector<std::string> argv{"tmux", "-L", socket_, "-f", "/dev/null", "-u"};
        argv.insert(argv.end(), args.begin(), args.end());
        return run_program(argv, nullptr, capture);
    }
    // Waits for the command line to finish (it leaves .done), then for the pane to show all of
    // its output. The pane stays alive meanwhile: tmux may drop what it has not yet read from a
    // pane whose process has exited.
    bool wait_until_done(const scratch_dir& dir, std::chrono::milliseconds limit = 10s) const {
        for (auto waited = 0ms; waited < limit; waited += 20ms) {
            if (dir.exists(".done")) {
                settle();
                return true;
            }
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    void settle() const {
        std::string last;
        for (int same = 0, tries = 0; same < 3 && tries < 100; ++tries) {
            std::this_thread::sleep_for(30ms);
            const std::string now = tmux({"capture-pane", "-p", "-e", "-N"}) + cursor();
            same = now == last ? same + 1 : 0;
            last = now;
        }
    }
    bool wait_for_text(const std::string& text, std::chrono::milliseconds limit = 10s) const {
        for (auto waited = 0ms; waited < limit; waited += 20ms) {
            if (plain().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    std::string plain() const { return tmux({"capture-pane", "-p"}); }
    std::vector<std::vector<cell>> cells() const {
        return parse_capture(tmux({"capture-pane", "-p", "-e", "-N"}));
    }
    std::string cursor() const { return tmux({"display", "-p", "#{cursor_x},#{cursor_y}"}); }
    void keys(const std::string& key) const { tmux({"send-keys", key}); }
    // The process that the pane's shell runs now (its one child), or -1 while there is none.
    pid_t shell_child() const {
        const std::string shell = tmux({"display", "-p", "#{pane_pid}"});
        pid_t child = -1;
        std::ifstream("/proc/" + shell.substr(0, shell.find('\n')) + "/task/" +
                      shell.substr(0, shell.find('\n')) + "/children") >>
            child;
        return child;
    }
    // Waits until the program that the pane's shell runs sits in the key wait's read: past the
    // pause that discards the keys typed ahead, and not stopped; seen there for `steady`.
    bool wait_until_reading_a_key(std::chrono::milliseconds steady = 4ms) const {
        const pid_t program = shell_child();
        return program > 0 &&
               testing::wait_until_sleeping_in(testing::task_of(program), SYS_read, 10s, steady);
    }
    // Presses a key until the command line finishes: a key pressed during the key wait's short
    // pause is discarded, so the first may not count.
    bool press_keys_until_done(const scratch_dir& dir) const {
        for (int tries = 0; tries < 10 && !dir.exists(".done"); ++tries) {
            keys("x");
            wait_until_done(dir, 1s);
        }
        return dir.exists(".done");
    }

  private:
    // The destructor kills the server; this kills it on every other way out of the test (a
    // crash, an abort, a kill at ctest's timeout): it waits in the server for the test to end.
    std::string watchdog() const {
        return "while kill -0 " + std::to_string(::getpid()) +
               " 2>/dev/null; do sleep 1; done; tmux -L '" + socket_ + "' kill-server";
    }

    inline static int next_id_ = 0;
    std::string socket_;
};

// How the terminal's default colours are read: a terminal painter that sets every colour
// leaves none of them default, while a console that sends light grey on black as the
// terminal's default (Wine's) means those two by it.
struct default_colours {
    int foreground = 39;
    int background = 49;
};
inline constexpr default_colours defaults_are_default{};
inline constexpr default_colours defaults_are_grey_on_black{37, 40};

inline std::string row_text(const std::vector<std::vector<cell>>& grid, int row) {
    std::string text;
    for (const cell& c : grid.at(static_cast<std::size_t>(row - 1))) text += c.glyph;
    return testing::trim_right(text);
}

// Colour letters as in the drawn maps: W/w bright white, Y/y yellow, blank for light grey,
// all on black; ? for anything else.
inline std::string row_colours(const std::vector<std::vector<cell>>& grid, int row,
                               default_colours defaults = defaults_are_default) {
    std::string letters;
    for (const cell& c : grid.at(static_cast<std::size_t>(row - 1))) {
        const bool blank = c.glyph == " ";
        const int foreground = c.foreground == 39 ? defaults.foreground : c.foreground;
        const int background = c.background == 49 ? defaults.background : c.background;
        char letter = '?';
        if (background == 40 && foreground == 97) letter = blank ? 'w' : 'W';
        if (background == 40 && foreground == 93) letter = blank ? 'y' : 'Y';
        if (background == 40 && foreground == 37 && blank) letter = ' ';
        letters += letter;
    }
    return testing::trim_right(letters);
}

// Rows first to last against a drawing and its colour map; rows not drawn are blank.
inline void expect_rows(const std::vector<std::vector<cell>>& grid, int first, int last,
                        std::string_view drawing, std::string_view colours,
                        default_colours defaults = defaults_are_default) {
    const auto text = testing::parse_drawing(drawing);
    const auto map = testing::parse_drawing(colours);
    for (int r = first; r <= last; ++r) {
        const auto drawn = text.find(r);
        EXPECT_EQ(row_text(grid, r), drawn == text.end() ? "" : drawn->second) << "row " << r;
        const auto mapped = map.find(r);
        EXPECT_EQ(row_colours(grid, r, defaults), mapped == map.end() ? "" : mapped->second)
            << "colours of row " << r;
    }
}

// A source that gives the warning of three truncated lines, and the report's fixed part.
inline const std::string long_line(75, 'x');
inline const std::string report_source =
    "short\r\n" + long_line + "\r\n" + long_line + "\r\nok\r\n" + long_line + "\r\n";
inline const std::string report_head = "Input past end of file in module FANFOLDR at address ";

// Rows 18 on after a fatal report below the status lines with the key wait ended by a key: the
// report where the console cursor stood, in the colours last set, then the prompt, unechoed.
inline void expect_report_and_prompt(const std::vector<std::vector<cell>>& grid,
                                     default_colours defaults = defaults_are_default) {
    const std::string report = row_text(grid, 18);
    EXPECT_EQ(report.substr(0, report_head.size()), report_head);
    EXPECT_EQ(report.size(), report_head.size() + 9);
    EXPECT_EQ(row_colours(grid, 18, defaults),
              "YYYYYyYYYYyYYYyYYyYYYYyYYyYYYYYYyYYYYYYYYyYYyYYYYYYYy" + std::string(9, 'Y'));
    EXPECT_EQ(row_text(grid, 19), "");
    EXPECT_EQ(row_text(grid, 20), "Hit any key to return to system");
    for (int r = 21; r <= rows; ++r) EXPECT_EQ(row_text(grid, r), "") << "row " << r;
}

// A test with a scratch directory for the pane to run in; skipped where tmux is missing.
class tmux_test : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!tmux_installed()) GTEST_SKIP() << "tmux is not installed";
    }
    scratch_dir dir;
};

// The words that run the binary (under valgrind when the test command asks), quoted for the
// pane's shell.
inline std::string program_words() {
    std::string command;
    for (const std::string& word : program_command()) command += "'" + word + "' ";
    return command;
}

// Waits until a command of the pane's shell has left a whole line in the file.
inline bool wait_for_line(const scratch_dir& dir, const std::string& name,
                          std::chrono::milliseconds limit = 10s) {
    for (auto waited = 0ms; waited < limit; waited += 10ms) {
        const std::string text = dir.exists(name) ? dir.read(name) : "";
        if (!text.empty() && text.back() == '\n') return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// A command line for the pane's shell that runs the binary and records its status.
inline std::string run_and_record(const std::string& args, const std::string& after = "") {
    return program_words() + args + "; echo $? > .status" + after + "; : > .done; sleep 60";
}

} // namespace fanfoldr::e2e
