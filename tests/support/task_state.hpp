// What a process or thread is doing, as Linux shows it in /proc: a test waits until the program
// sits in a system call (the key wait's read, a write that a full pipe holds up) rather than
// sleeping for a time that is too short on a loaded machine and needlessly long on any other.
#pragma once

#include <sys/syscall.h>
#include <sys/types.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

namespace fanfoldr::testing {

// A process, "/proc/PID", or one of its threads, "/proc/PID/task/TID".
inline std::string task_of(pid_t pid) {
    return "/proc/" + std::to_string(pid);
}

struct task_state {
    char state = '?'; // R running, S sleeping, T stopped, ...; ? when gone
    long call = -1;   // the system call it waits in, or -1 while it runs
};

inline task_state state_of(const std::string& task) {
    task_state seen;
    std::string stat;
    std::getline(std::ifstream(task + "/stat"), stat);
    // The state follows the name, which is in parentheses and may hold any byte.
    const std::size_t name_end = stat.rfind(')');
    if (name_end == std::string::npos || name_end + 2 >= stat.size()) return seen;
    seen.state = stat[name_end + 2];
    std::ifstream(task + "/syscall") >> seen.call;
    return seen;
}

// Waits, up to the limit, until the task sleeps in the given system call (SYS_read, ...), not
// merely stopped inside it, and has stayed there for `steady`: a program under Wine also waits
// in a read for each of its calls to the server, briefly, and in a read for a key only once its
// pause is over.
inline bool
wait_until_sleeping_in(const std::string& task, long call,
                       std::chrono::milliseconds limit = std::chrono::seconds(10),
                       std::chrono::milliseconds steady = std::chrono::milliseconds(4)) {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + limit;
    std::optional<clock::time_point> since;
    for (;;) {
        const task_state now = state_of(task);
        if (now.state == 'S' && now.call == call) {
            if (!since) since = clock::now();
            if (clock::now() - *since >= steady) return true;
        } else {
            since.reset();
        }
        if (clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace fanfoldr::testing
