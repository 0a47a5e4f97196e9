// The real terminal: where the console grid is painted, the key wait, and putting the
// terminal back as it was on every way out.
#pragma once

#include "platform/platform.hpp"

namespace fanfoldr {

// A platform on the real Linux file system and terminal. Paints on standard output when it
// is a terminal, else on /dev/tty when it opens, else nowhere.
platform linux_platform();

// Resets attributes on the painting device and restores terminal modes; safe to call twice.
void restore_terminal() noexcept;

} // namespace fanfoldr
