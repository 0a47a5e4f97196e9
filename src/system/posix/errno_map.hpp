// One table turns the system's errno into the run error the program reports.
#pragma once

#include "base/run_error.hpp"
#include "system/files.hpp"

namespace fanfoldr {

int run_error_for_errno(int error_number, io_step step) noexcept;

// Throws the run error for errno as it stands now.
[[noreturn]] void raise_errno(io_step step, call_site where = call_site::here());

} // namespace fanfoldr
