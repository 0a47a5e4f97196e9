// Another Windows program holding a file open, for the tests of fanfoldr.exe under Wine.
#pragma once

#include "e2e/harness.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace fanfoldr::e2e {

// Another Windows program holding a file open without sharing (or, shared, open for writing
// with reading and writing shared), until release() or the end of the test.
class held_file {
  public:
    held_file(const scratch_dir& dir, const std::string& name, bool shared = false) {
        int in[2];
        int out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setsid();
            if (::chdir(dir.path.c_str()) != 0) ::_exit(120);
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 2);
            for (const int fd : {in[0], in[1], out[0], out[1], null}) ::close(fd);
            std::vector<std::string> command = launcher();
            command.insert(command.end(), {FANFOLDR_HOLD_FILE, name});
            if (shared) command.emplace_back("shared");
            std::vector<char*> argv;
            for (auto& word : command) argv.push_back(word.data());
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        release_ = in[1];
        char said[5] = {};
        held_ = ::read(out[0], said, sizeof said) == 5 && std::string(said, 4) == "held";
        ::close(out[0]);
    }
    ~held_file() { release(); }
    held_file(const held_file&) = delete;
    held_file& operator=(const held_file&) = delete;

    bool held() const { return held_; }
    void release() {
        if (release_ >= 0) ::close(release_);
        release_ = -1;
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool held_ = false;
};

} // namespace fanfoldr::e2e
