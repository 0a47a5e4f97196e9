// What the process does on its way out when a signal ends it, for every part of the program
// that has something to undo: the terminal's modes, a picture's temporary file.
#pragma once

#include <span>

namespace fanfoldr {

// Every signal whose default ends the process and that a user or the system sends, and the
// abort of a fault the program did not foresee.
std::span<const int> fatal_signals() noexcept;

// Adds an action to run, in the order added, when one of them arrives, before the signal ends
// the process by its own default; adding one twice runs it once. The handler goes in only where
// the default still holds: an ignored signal stays ignored, and someone else's handler stays
// theirs. Actions must be async-signal-safe.
void on_fatal_signal_do(void (*action)() noexcept);

} // namespace fanfoldr
