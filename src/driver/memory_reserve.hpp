// Memory kept back for the one report of a run that runs out: with none left, not even the
// exception that carries the failure could be made.
#pragma once

namespace fanfoldr {

// Sets aside the reserve and takes over the new handler and the terminate handler. The first
// failed allocation gives the reserve back and throws std::bad_alloc; should the process
// still end in std::terminate after one, it calls restore (which must be safe there) and
// exits with "Out of memory" (7), without a report.
void keep_memory_reserve(void (*restore)() = nullptr);

} // namespace fanfoldr
