#include "system/posix/fatal_signals.hpp"

#include <signal.h>

#include <array>
#include <atomic>

namespace fanfoldr {

namespace {

// A fault of the program's own (SIGSEGV, SIGBUS) ends it as well; its handler returns to the
// faulting instruction, which then meets the default action.
constexpr int signals[] = {SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
                           SIGVTALRM, SIGPROF, SIGXCPU, SIGABRT, SIGPIPE, SIGSEGV, SIGBUS};

// Filled in order and never emptied, so the handler can read them without a lock.
std::array<std::atomic<void (*)() noexcept>, 4> actions{};

void on_fatal_signal(int number) {
    for (const auto& action : actions)
        if (const auto run = action.load()) run();
    struct sigaction restored {};
    restored.sa_handler = SIG_DFL;
    sigemptyset(&restored.sa_mask);
    ::sigaction(number, &restored, nullptr);
    // Delivered with its default action as soon as this handler returns.
    ::raise(number);
}

} // namespace

std::span<const int> fatal_signals() noexcept {
    return signals;
}

void on_fatal_signal_do(void (*action)() noexcept) {
    for (auto& slot : actions) {
        auto* held = slot.load();
        // Its handlers went in when it was added: a run that makes a temporary for every
        // picture would otherwise read eleven handlers back each time.
        if (held == action) return;
        if (held == nullptr) {
            slot.store(action);
            break;
        }
    }
    for (const int number : signals) {
        struct sigaction current {};
        if (::sigaction(number, nullptr, &current) != 0) continue;
        if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
        struct sigaction handler {};
        handler.sa_handler = on_fatal_signal;
        // The handler never runs inside itself, nor inside the stop and continue handlers.
        sigemptyset(&handler.sa_mask);
        for (const int other : signals) sigaddset(&handler.sa_mask, other);
        sigaddset(&handler.sa_mask, SIGTSTP);
        sigaddset(&handler.sa_mask, SIGCONT);
        ::sigaction(number, &handler, nullptr);
    }
}

} // namespace fanfoldr
