// The key wait on a pseudo-terminal: what ends it, what it leaves behind, and the modes.
#include "support/fatal_signals.hpp"
#include "support/task_state.hpp"
#include "system/posix/terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

namespace fanfoldr {
namespace {

using namespace std::chrono_literals;

struct pseudo_terminal {
    int master = -1;
    int slave = -1;
    pseudo_terminal() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
        slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    }
    ~pseudo_terminal() {
        if (slave >= 0) ::close(slave);
        if (master >= 0) ::close(master);
    }
    pseudo_terminal(const pseudo_terminal&) = delete;
    pseudo_terminal& operator=(const pseudo_terminal&) = delete;

    void type(std::string_view keys) const {
        ASSERT_EQ(::write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    tcflag_t local_modes() const {
        termios modes{};
        ::tcgetattr(slave, &modes);
        return modes.c_lflag;
    }
    // Waits until the key wait has taken echo and line editing off.
    bool wait_until_quiet() const {
        for (int i = 0; i < 500; ++i) {
            if ((local_modes() & (ECHO | ICANON)) == 0) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    // What the terminal showed (its echo, which comes a moment after the keys).
    std::string shown(std::size_t expected = 0) const {
        std::string bytes;
        char buffer[256];
        pollfd readable{master, POLLIN, 0};
        while (::poll(&readable, 1, bytes.size() < expected ? 2000 : 100) > 0) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
        return bytes;
    }
    bool input_waiting() const {
        pollfd readable{slave, POLLIN, 0};
        return ::poll(&readable, 1, 0) > 0;
    }
};

TEST(TerminalKeyWait, TypedAheadKeysAreDiscardedAndOneKeyEndsItUnechoed) {
    pseudo_terminal tty;
    ASSERT_GE(tty.slave, 0);
    const tcflag_t before = tty.local_modes();
    ASSERT_NE(before & ECHO, 0u);
    tty.type("ab\n"); // typed before the prompt
    ASSERT_EQ(tty.shown(4), "ab\r\n");

    std::atomic<bool> done{false};
    std::atomic<pid_t> waiter_id{0};
    std::thread waiter([&] {
        waiter_id = ::gettid();
        wait_key_on(tty.slave);
        done = true;
    });
    ASSERT_TRUE(tty.wait_until_quiet());
    // Past the pause, in the read of the key.
    const bool reading = testing::wait_until_sleeping_in(
        "/proc/self/task/" + std::to_string(waiter_id.load()), SYS_read);
    EXPECT_TRUE(reading) << "the wait never reads a key";
    EXPECT_FALSE(done) << "a key typed before the wait ended it";

    // An arrow key is three bytes; the two behind the first must not wait for a later read.
    // Should the wait not be reading yet after all, the key is discarded: press it again.
    for (int tries = 0; tries < 20 && !done; ++tries) {
        tty.type("\x1b[A");
        for (int i = 0; i < 100 && !done; ++i) std::this_thread::sleep_for(10ms);
    }
    waiter.join();
    EXPECT_TRUE(done);
    EXPECT_FALSE(tty.input_waiting()) << "the rest of the arrow key was left behind";
    EXPECT_EQ(tty.shown(), "") << "the key was echoed";
    EXPECT_EQ(tty.local_modes(), before);
}

TEST(TerminalKeyWait, ReturnsAtOnceWhenNotATerminal) {
    int pair[2];
    ASSERT_EQ(::pipe(pair), 0);
    const auto start = std::chrono::steady_clock::now();
    wait_key_on(pair[0]); // would block for ever if it read the pipe
    EXPECT_LT(std::chrono::steady_clock::now() - start, 200ms);
    ::close(pair[0]);
    ::close(pair[1]);
}

using fanfoldr::testing::fatal_signals;

class TerminalKeyWaitSignal : public ::testing::TestWithParam<int> {};

TEST_P(TerminalKeyWaitSignal, RestoresModesThenDiesOfTheSignal) {
    pseudo_terminal tty;
    ASSERT_GE(tty.slave, 0);
    const tcflag_t before = tty.local_modes();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        // As a fresh process has them, even when the tests run in the background: what the
        // shell ignores back to its default. A handler the test process put in is the
        // program's own, and its actions come with it.
        for (const int number : fatal_signals) {
            struct sigaction current {};
            if (::sigaction(number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
                std::signal(number, SIG_DFL);
        }
        wait_key_on(tty.slave);
        ::_exit(0);
    }
    const bool quiet = tty.wait_until_quiet();
    ::kill(child, GetParam());
    int status = 0;
    // A wait the signal failed to end must not hang the tests.
    for (int i = 0; i < 2000 && ::waitpid(child, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(10ms);
    if (::kill(child, 0) == 0 && ::waitpid(child, &status, WNOHANG) == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "the signal did not end the wait";
    }
    ASSERT_TRUE(quiet);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), GetParam());
    EXPECT_EQ(tty.local_modes(), before);
}

INSTANTIATE_TEST_SUITE_P(TerminalKeyWait, TerminalKeyWaitSignal, ::testing::ValuesIn(fatal_signals),
                         [](const auto& info) { return std::to_string(info.param); });

} // namespace
} // namespace fanfoldr
