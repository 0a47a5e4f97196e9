// The signals that end the program with the terminal put back as it was: each one's default
// ends a process, and a user or the system sends it to a terminal program.
#pragma once

#include <csignal>

namespace fanfoldr::testing {

// A fault's signals too, but where the sanitizers take them for their own.
inline constexpr int fatal_signals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,
                                        SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGABRT,
#if !defined(__SANITIZE_ADDRESS__)
                                        SIGSEGV, SIGBUS
#endif
};

} // namespace fanfoldr::testing
