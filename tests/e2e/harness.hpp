// Runs the real binary the way a user would, but in its own session (no controlling terminal,
// so nothing paints on the tester's screen) and in a fresh short directory under /tmp.
#pragma once

#include "support/report.hpp"
#include "support/scratch_dir.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fanfoldr::e2e {

// The test command may name a wrapper that runs the binary under a checker (valgrind).
inline const char* binary() {
    const char* wrapper = std::getenv("FANFOLDR_E2E_BINARY");
    return wrapper && *wrapper ? wrapper : FANFOLDR_BINARY;
}

using testing::is_report;
using testing::scratch_dir;

struct run_result {
    int status = -1; // exit status, or 128 + signal
    std::string out; // what the program wrote to standard output
};

struct run_options {
    // Tests run as root, where file modes refuse nothing: such cases run as user nobody,
    // through setpriv.
    bool unprivileged = false;
    bool no_streams = false;  // standard input, output and error all closed
    bool closed_pipe = false; // standard output a pipe that nobody reads
};

inline constexpr int hung = -2;

// Runs the binary with the given arguments in dir, standard input from /dev/null, standard
// output into a file that is read back; a run that does not end within a minute is killed and
// reported as hung, so a hang fails its test instead of stalling the suite.
inline run_result run(const scratch_dir& dir, const std::vector<std::string>& args,
                      run_options options = {}) {
    const std::string out_path = (dir.path / ".stdout").string();
    std::vector<std::string> command;
    if (options.unprivileged && ::geteuid() == 0)
        command = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    command.push_back(binary());
    command.insert(command.end(), args.begin(), args.end());

    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::setsid();
        if (::chdir(dir.path.c_str()) != 0) ::_exit(120);
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::close(in);
        ::close(out);
        if (options.closed_pipe) {
            int ends[2];
            if (::pipe(ends) != 0) ::_exit(121);
            ::close(ends[0]);
            ::dup2(ends[1], 1);
            ::close(ends[1]);
        }
        if (options.no_streams) {
            ::close(0);
            ::close(1);
            ::close(2);
        }
        std::vector<char*> argv;
        for (auto& word : command) argv.push_back(word.data());
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    run_result result;
    int wstatus = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (::waitpid(pid, &wstatus, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, &wstatus, 0);
            result.status = hung;
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    result.out = dir.read(".stdout");
    std::filesystem::remove(dir.path / ".stdout");
    return result;
}

// A source of count copies of line, each with CR LF.
inline std::string lines(std::size_t count, const std::string& line) {
    std::string text;
    text.reserve(count * (line.size() + 2));
    for (std::size_t i = 0; i < count; ++i) text += line + "\r\n";
    return text;
}

} // namespace fanfoldr::e2e
