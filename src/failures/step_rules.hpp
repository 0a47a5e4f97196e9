// The run error that a failure of the system means, by the step of the run it happened at. Every
// implementation of the file seam raises its failures through here, so a rule of the kind "not
// found is 53 when the source is opened" is written once for every system.
#pragma once

#include "base/failure.hpp"
#include "base/run_error.hpp"

namespace fanfoldr {

int run_error_of(failure what, io_step step, device_kind device = device_kind::disk) noexcept;

// Throws the run error of the failure, from the call site given.
[[noreturn]] void raise_failure(failure what, io_step step, device_kind device = device_kind::disk,
                                call_site where = call_site::here());

// A name that nothing has, met while probing, is an answer ("no such file"), not a failure.
constexpr bool is_answer(failure what, io_step step) noexcept {
    return what == failure::not_found && step == io_step::probe;
}

} // namespace fanfoldr
