// Runs the real binary the way a user would, but in its own session (no controlling terminal,
// so nothing paints on the tester's screen) and in a fresh short directory under /tmp.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace fanfoldr::e2e {

// The test command may name a wrapper that runs the binary under a checker (valgrind).
inline const char* binary() {
    const char* wrapper = std::getenv("FANFOLDR_E2E_BINARY");
    return wrapper && *wrapper ? wrapper : FANFOLDR_BINARY;
}

struct scratch_dir {
    std::filesystem::path path;
    scratch_dir() {
        char name[] = "/tmp/ffXXXXXX";
        if (!::mkdtemp(name)) throw std::runtime_error("mkdtemp failed");
        path = name;
    }
    ~scratch_dir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;

    std::filesystem::path operator/(const std::string& name) const { return path / name; }
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path / name, std::ios::binary) << bytes;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(path / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    bool exists(const std::string& name) const {
        return std::filesystem::exists(std::filesystem::symlink_status(path / name));
    }
};

struct run_result {
    int status = -1; // exit status, or 128 + signal
    std::string out; // what the program wrote to standard output
};

// Runs the binary with the given arguments in dir, standard input from /dev/null, standard
// output into a file that is read back.
inline run_result run(const scratch_dir& dir, const std::vector<std::string>& args) {
    const std::string out_path = (dir.path / ".stdout").string();
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::setsid();
        if (::chdir(dir.path.c_str()) != 0) ::_exit(120);
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        std::vector<char*> argv{const_cast<char*>(binary())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(binary(), argv.data());
        ::_exit(127);
    }
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    run_result result;
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    result.out = dir.read(".stdout");
    std::filesystem::remove(dir.path / ".stdout");
    return result;
}

// The fatal report as it reaches a redirected standard output; the address is not compared.
inline bool is_report(const std::string& out, const std::string& message) {
    const std::string head = "\r\n" + message + " in module FANFOLDR at address ";
    if (out.size() != head.size() + 9 + 2 || out.compare(0, head.size(), head) != 0) return false;
    const std::string address = out.substr(head.size(), 9);
    for (std::size_t i = 0; i < 9; ++i) {
        const char c = address[i];
        if (i == 4 ? c != ':' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    return out.compare(out.size() - 2, 2, "\r\n") == 0;
}

} // namespace fanfoldr::e2e
