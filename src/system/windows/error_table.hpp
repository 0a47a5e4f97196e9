// One table turns the system's GetLastError code into the program's portable failure.
#pragma once

#include "base/failure.hpp"

#include <cstdint>

namespace fanfoldr {

// ERROR_NO_SUCH_DEVICE, which MinGW's headers lack: what Wine gives for a name that holds a
// socket.
inline constexpr std::uint32_t error_no_such_device = 433;

// A pure function of the code, so that failures Wine cannot produce (a write-protected disk, a
// drive that is not ready) are still tested.
failure failure_of_system_error(std::uint32_t code) noexcept;

} // namespace fanfoldr
