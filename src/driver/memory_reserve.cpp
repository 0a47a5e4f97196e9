#include "driver/memory_reserve.hpp"

#include "base/run_error.hpp"

#include <atomic>
#include <cstdlib>
#include <exception>
#include <new>

namespace fanfoldr {

namespace {

// Enough for the exception, the report and the key prompt, many times over; where even that
// cannot be had, as much of it as can.
constexpr std::size_t reserve_sizes[] = {64 * 1024, 16 * 1024, 4 * 1024, 1024};

// Process-wide by nature: the new handler and the terminate handler take no arguments.
std::atomic<void*> reserve{nullptr};
std::atomic<bool> allocation_failed{false};
std::atomic<void (*)()> restore_at_exit{nullptr};
std::atomic<void (*)(std::string_view) noexcept> report_at_exit{nullptr};

void on_failed_allocation() {
    allocation_failed.store(true);
    std::free(reserve.exchange(nullptr));
    throw std::bad_alloc();
}

// An allocation failed outside the run, or the exception that carries it could not be made:
// the report is a fixed text, which needs no memory.
[[noreturn]] void on_terminate() noexcept {
    if (!allocation_failed.load()) std::abort();
    if (void (*restore)() = restore_at_exit.load()) restore();
    if (void (*report)(std::string_view) noexcept = report_at_exit.load())
        report(report_of(run_error(err::out_of_memory)).text());
    std::_Exit(err::out_of_memory);
}

} // namespace

void keep_memory_reserve(void (*restore)(), void (*report)(std::string_view) noexcept) {
    restore_at_exit.store(restore);
    report_at_exit.store(report);
    void* kept = nullptr;
    for (const std::size_t size : reserve_sizes)
        if ((kept = std::malloc(size)) != nullptr) break;
    std::free(reserve.exchange(kept));
    allocation_failed.store(false);
    std::set_new_handler(on_failed_allocation);
    std::set_terminate(on_terminate);
}

} // namespace fanfoldr
