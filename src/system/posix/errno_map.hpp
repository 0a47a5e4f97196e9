// One table turns the system's errno into the program's portable failure.
#pragma once

#include "base/failure.hpp"
#include "base/run_error.hpp"

namespace fanfoldr {

failure failure_of_errno(int error_number) noexcept;

// Throws the run error for errno as it stands now.
[[noreturn]] void raise_errno(io_step step, call_site where = call_site::here());

} // namespace fanfoldr
