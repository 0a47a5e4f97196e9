// One table turns the system's errno into the run error the program reports.
#pragma once

#include <source_location>

namespace fanfoldr {

// What the program was doing when the system said no; some errnos mean different things.
enum class io_step {
    probe,         // looking at the source before the run
    open_source,   // opening the source for reading
    create_output, // opening a picture for writing
    read,          // reading the source
    write,         // writing or flushing a picture
    close,         // closing a file
};

int run_error_for_errno(int error_number, io_step step) noexcept;

// Throws the run error for errno as it stands now.
[[noreturn]] void raise_errno(io_step step,
                              std::source_location where = std::source_location::current());

} // namespace fanfoldr
