// A real terminal for the end-to-end tests: tmux runs a shell command in an 80x25 pane of its
// own server, and the pane is read back with its colours and cursor.
#pragma once

#include "e2e/harness.hpp"
#include "screen/drawn_screens.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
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
              command},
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
    // The terminal device of the pane, for reading its modes from outside.
    std::string tty() const {
        std::string name = tmux({"display", "-p", "#{pane_tty}"});
        while (!name.empty() && name.back() == '\n') name.pop_back();
        return name;
    }
    void keys(const std::string& key) const { tmux({"send-keys", key}); }

  private:
    inline static int next_id_ = 0;
    std::string socket_;
};

// The words that run the binary (under valgrind when the test command asks), quoted for the
// pane's shell.
inline std::string program_words() {
    std::string command;
    for (const std::string& word : program_command()) command += "'" + word + "' ";
    return command;
}

// A command line for the pane's shell that runs the binary and records its status.
inline std::string run_and_record(const std::string& args, const std::string& after = "") {
    return program_words() + args + "; echo $? > .status" + after + "; : > .done; sleep 60";
}

} // namespace fanfoldr::e2e
