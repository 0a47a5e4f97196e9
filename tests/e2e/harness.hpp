// Runs the real binary the way a user would, but in its own session (no controlling terminal,
// so nothing paints on the tester's screen) and in a fresh short directory under /tmp.
#pragma once

#include "support/picture_sizes.hpp"
#include "support/report.hpp"
#include "support/scratch_dir.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fanfoldr::e2e {

using testing::is_report;
using testing::scratch_dir;

// The directory for valgrind's logs when the test command runs every binary under it.
inline const char* valgrind_logs() {
    const char* logs = std::getenv("FANFOLDR_E2E_VALGRIND");
    return logs && *logs ? logs : nullptr;
}

// The words that start the binary before its own name: none for this build's program, Wine for
// a Windows build's (as CMAKE_CROSSCOMPILING_EMULATOR is).
inline std::vector<std::string> launcher() {
    return {FANFOLDR_LAUNCHER};
}

// The words that run a binary: itself, or valgrind on it, logging into log_dir, after the
// launcher. Memory errors and leaks give exit status 99, a status the program never uses.
inline std::vector<std::string>
program_command(const std::string& binary, const std::string& log_dir,
                const std::string& suppressions = FANFOLDR_SUPPRESSIONS) {
    std::vector<std::string> command = launcher();
    if (valgrind_logs()) {
        const std::vector<std::string> valgrind = {
            "valgrind", "-q", "--error-exitcode=99", "--leak-check=full",
            "--errors-for-leak-kinds=definite,indirect",
            // A run that dies of a signal at the key wait leaves the exception it is
            // reporting "possibly lost": not a finding.
            "--show-leak-kinds=definite,indirect", "--log-file=" + log_dir + "/%p.log",
            // No gdbserver files in /tmp: a run that is killed leaves them behind, and a later
            // run as another user under the same process number then cannot start.
            "--vgdb=no",
            // What the PDF plugin's libraries keep for the life of the process.
            "--suppressions=" + suppressions};
        command.insert(command.end(), valgrind.begin(), valgrind.end());
    }
    command.push_back(binary);
    return command;
}

inline std::vector<std::string> program_command() {
    return program_command(FANFOLDR_BINARY, valgrind_logs() ? valgrind_logs() : "");
}

// A user other than root may not reach into the build tree (a private clone, say): such a run
// gets a copy of the binary, valgrind's suppressions and a log directory, in a directory of its
// own that all may enter.
// Its logs join the others afterwards.
struct staged_binary {
    scratch_dir dir;
    std::string binary = (dir.path / "fanfoldr").string();
    std::string logs = (dir.path / "logs").string();
    std::string suppressions = (dir.path / "valgrind.supp").string();

    staged_binary() {
        namespace fs = std::filesystem;
        fs::copy_file(FANFOLDR_BINARY, binary);
        // The PDF's plugin, where the build has one, goes beside it as it is beside the build's.
        const fs::path plugin = fs::path(FANFOLDR_BINARY).parent_path() / "fanfoldr-pdf.so";
        if (fs::exists(plugin)) fs::copy_file(plugin, dir.path / "fanfoldr-pdf.so");
        fs::copy_file(FANFOLDR_SUPPRESSIONS, suppressions);
        fs::permissions(suppressions,
                        fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
        fs::permissions(binary, fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
        fs::create_directory(logs);
        fs::permissions(logs, fs::perms::all | fs::perms::sticky_bit);
        fs::permissions(dir.path, fs::perms::owner_all | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read |
                                      fs::perms::others_exec);
    }
    ~staged_binary() {
        if (!valgrind_logs()) return;
        std::error_code ignored;
        for (const auto& log : std::filesystem::directory_iterator(logs, ignored))
            std::filesystem::copy_file(
                log.path(), std::filesystem::path(valgrind_logs()) / log.path().filename(),
                ignored);
    }
    staged_binary(const staged_binary&) = delete;
    staged_binary& operator=(const staged_binary&) = delete;
};

// Whether the binary is built with the sanitizers, which reserve terabytes of address space.
constexpr bool sanitized() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#else
    return false;
#endif
}

struct run_result {
    int status = -1; // exit status, or 128 + signal
    std::string out; // what the program wrote to standard output
    std::string err; // and to standard error (a wrapper's shell may complain there)
};

struct run_options {
    // Tests run as root, where file modes refuse nothing: such cases run as user nobody,
    // through setpriv.
    bool unprivileged = false;
    bool closed_pipe = false;         // standard output a pipe that nobody reads
    const char* stdout_to = nullptr;  // standard output into this file (such as /dev/full)
    const char* stdin_from = nullptr; // standard input from this file of the scratch directory
    std::vector<int> closed{};        // these standard streams closed, the others as above
    // The working directory, relative to the scratch directory; removed once entered.
    std::string cwd{};
    bool remove_cwd = false;
    std::vector<std::pair<int, rlim_t>> limits{}; // resource limits, soft and hard alike
    std::chrono::seconds hang_after{60};
    std::string binary{}; // another copy of the program to run in place of the build's
    std::vector<std::pair<std::string, std::string>> environment{}; // variables set for the run
};

inline constexpr int hung = -2;

// Runs the binary with the given arguments in dir, standard input from /dev/null, standard
// output into a file that is read back; a run that does not end in time (a minute unless the
// options say otherwise) is killed and reported as hung, so a hang fails its test instead of
// stalling the suite.
inline run_result run_once(const scratch_dir& dir, const std::vector<std::string>& args,
                           const run_options& options) {
    const std::string out_path = (dir.path / ".stdout").string();
    const std::string err_path = (dir.path / ".stderr").string();
    std::vector<std::string> command;
    std::vector<std::string> program =
        options.binary.empty()
            ? program_command()
            : program_command(options.binary, valgrind_logs() ? valgrind_logs() : "");
    std::optional<staged_binary> staged;
    if (options.unprivileged && ::geteuid() == 0) {
        command = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
        program = program_command(staged.emplace().binary, staged->logs, staged->suppressions);
    }
    command.insert(command.end(), program.begin(), program.end());
    command.insert(command.end(), args.begin(), args.end());

    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::setsid();
        if (::chdir((dir.path / options.cwd).c_str()) != 0) ::_exit(120);
        if (options.remove_cwd && ::rmdir((dir.path / options.cwd).c_str()) != 0) ::_exit(122);
        const int in = ::open(options.stdin_from ? options.stdin_from : "/dev/null", O_RDONLY);
        const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::close(in);
        ::close(out);
        ::close(err);
        if (options.closed_pipe) {
            int ends[2];
            if (::pipe(ends) != 0) ::_exit(121);
            ::close(ends[0]);
            ::dup2(ends[1], 1);
            ::close(ends[1]);
        }
        if (options.stdout_to) {
            const int to = ::open(options.stdout_to, O_WRONLY);
            if (to < 0 || ::dup2(to, 1) < 0) ::_exit(124);
            ::close(to);
        }
        // Nothing of the test's own: descriptors the test runner left open would count
        // against a descriptor limit.
        ::close_range(3, ~0U, 0);
        for (const int fd : options.closed) ::close(fd);
        for (const auto& [resource, limit] : options.limits) {
            const rlimit both{limit, limit};
            if (::setrlimit(resource, &both) != 0) ::_exit(123);
        }
        for (const auto& [name, value] : options.environment)
            if (::setenv(name.c_str(), value.c_str(), 1) != 0) ::_exit(125);
        std::vector<char*> argv;
        for (auto& word : command) argv.push_back(word.data());
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    run_result result;
    int wstatus = 0;
    const auto deadline = std::chrono::steady_clock::now() + options.hang_after;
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
    result.err = dir.read(".stderr");
#ifdef FANFOLDR_UNDER_WINE
    // Windows ends a message's line with CR LF; the cases shared with Linux compare the lines.
    for (std::size_t at = result.err.find("\r\n"); at != std::string::npos;
         at = result.err.find("\r\n", at))
        result.err.erase(at, 1);
#endif
    std::filesystem::remove(dir.path / ".stdout");
    std::filesystem::remove(dir.path / ".stderr");
    return result;
}

inline run_result run(const scratch_dir& dir, const std::vector<std::string>& args,
                      const run_options& options = {}) {
    run_result result = run_once(dir, args, options);
#ifdef FANFOLDR_UNDER_WINE
    // Under many parallel starts Wine now and then fails to start a program at all: status 1
    // and no output, which the program itself never ends with. Such a run never ran; run it
    // again, a few times at most.
    for (int retry = 0; retry < 3 && result.status == 1 && result.out.empty() && result.err.empty();
         ++retry)
        result = run_once(dir, args, options);
#endif
    return result;
}

// Every entry of the directory, in name order.
inline std::vector<std::string> entries(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

inline std::vector<std::string> entries(const scratch_dir& dir) {
    return entries(dir.path);
}

// Whether a picture's temporary, made beside it while it is written, is in the directory.
inline bool has_temporary(const std::filesystem::path& directory) {
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        if (entry.path().filename().string().starts_with(".fanfoldr")) return true;
    return false;
}

// A source of count copies of line, each with CR LF.
inline std::string lines(std::size_t count, const std::string& line) {
    std::string text;
    text.reserve(count * (line.size() + 2));
    for (std::size_t i = 0; i < count; ++i) text += line + "\r\n";
    return text;
}

// The exit status, and the report with its message or, without one, no output at all.
inline void expect_ending(const run_result& r, int status, const char* message) {
    EXPECT_EQ(r.status, status) << r.out;
    if (message) {
        EXPECT_TRUE(is_report(r.out, message)) << r.out;
    } else {
        EXPECT_EQ(r.out, "");
    }
}

// The smallest source of the tables, and the sizes of its two pictures.
inline const std::string hello = "Hello\r\nWorld\r\n";
using testing::converted;
using testing::stopped_after;
inline constexpr std::size_t hello_ans = testing::hello_pictures.ans;
inline constexpr std::size_t hello_asc = testing::hello_pictures.asc;
inline constexpr std::size_t hello_option_ans = testing::hello_option_pictures.ans;

// The size that says a file must not exist.
inline constexpr long absent = -1;

// Each named file at its size in bytes; a negative size says the file must not exist.
inline void expect_sizes(const scratch_dir& dir,
                         const std::vector<std::pair<std::string, long>>& sizes) {
    for (const auto& [name, size] : sizes) {
        SCOPED_TRACE(name);
        if (size < 0) {
            EXPECT_FALSE(dir.exists(name));
        } else {
            ASSERT_TRUE(dir.exists(name));
            EXPECT_EQ(static_cast<long>(std::filesystem::file_size(dir / name)), size);
        }
    }
}

// The ending of a run over a file fault, for the Linux binary and fanfoldr.exe alike: the run
// ended, with its status and report, each named file at its size, and a source (NOTES.TXT,
// unless the case had none) byte for byte as it was.
inline void expect_fault_ending(const scratch_dir& dir, const run_result& r, int status,
                                const char* message,
                                const std::vector<std::pair<std::string, long>>& sizes,
                                const std::string& source) {
    ASSERT_NE(r.status, hung) << "the run did not end";
    expect_ending(r, status, message);
    expect_sizes(dir, sizes);
    if (!source.empty()) {
        // A case may have made it unreadable for the run.
        std::filesystem::permissions(dir / "NOTES.TXT", std::filesystem::perms::owner_read,
                                     std::filesystem::perm_options::add);
        EXPECT_TRUE(dir.read("NOTES.TXT") == source) << "the source changed";
    }
}

// What another program prints, its standard error with it: the independent readers of what the
// program wrote (pdfinfo, ansilove, compare).
inline std::string tool(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return output;
    char block[4096];
    while (const std::size_t count = ::fread(block, 1, sizeof block, pipe))
        output.append(block, count);
    ::pclose(pipe);
    return output;
}

// Whether this binary has image output, as its --help says.
inline bool has_png(const scratch_dir& dir) {
    return run(dir, {"--help"}).out.find("no PNG output") == std::string::npos;
}

} // namespace fanfoldr::e2e
