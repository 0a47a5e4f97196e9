// One table turns the system's GetLastError code into the run error the program reports.
#pragma once

#include "system/files.hpp"

#include <cstdint>

namespace fanfoldr {

// ERROR_NO_SUCH_DEVICE, which MinGW's headers lack: what Wine gives for a name that holds a
// socket.
inline constexpr std::uint32_t error_no_such_device = 433;

// "Not ready" is a disk that is not ready on a disk, and a timeout on any other device.
enum class device_kind { disk, other };

// A pure function of the code, so that failures Wine cannot produce (a write-protected disk, a
// drive that is not ready) are still tested. "No such file" at the probe is not an error and
// never reaches this table.
int run_error_for_system_error(std::uint32_t code, io_step step, device_kind device) noexcept;

} // namespace fanfoldr
