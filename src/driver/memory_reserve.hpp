// Memory kept back for the one report of a run that runs out: with none left, not even the
// exception that carries the failure could be made.
#pragma once

#include <string_view>

namespace fanfoldr {

// Sets aside the reserve and takes over the new handler and the terminate handler. The first
// failed allocation gives the reserve back and throws std::bad_alloc; should the process
// still end in std::terminate after one (an allocation outside the run, or no memory even for
// the exception), it calls restore (which must be safe there), hands report the fixed
// "Out of memory" report to write without the heap, and exits with 7.
void keep_memory_reserve(void (*restore)() = nullptr,
                         void (*report)(std::string_view) noexcept = nullptr);

} // namespace fanfoldr
