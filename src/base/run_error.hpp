// A run error ends the run: thrown where an operation fails, caught once at the top.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace fanfoldr {

// The run error numbers this program can raise. Linux never gives 24, 25, 27, 71 or 72; they
// stay for the tables of other systems, whose devices and disks can fail in those ways.
namespace err {
inline constexpr int illegal_function_call = 5;
inline constexpr int overflow = 6;
inline constexpr int out_of_memory = 7;
inline constexpr int type_mismatch = 13;
// Never raised: no text here lives in a store of fixed size that could fill up (a text that
// cannot grow is "Out of memory"). The table keeps its message for the number alone.
inline constexpr int out_of_string_space = 14;
inline constexpr int device_timeout = 24;
inline constexpr int device_fault = 25;
inline constexpr int out_of_paper = 27;
inline constexpr int file_not_found = 53;
inline constexpr int device_io_error = 57;
// A file of the option command line whose picture another file of the run has or is.
inline constexpr int file_already_exists = 58;
inline constexpr int disk_full = 61;
inline constexpr int input_past_end = 62;
inline constexpr int bad_file_name = 64;
inline constexpr int too_many_files = 67;
inline constexpr int device_unavailable = 68;
inline constexpr int permission_denied = 70;
inline constexpr int disk_not_ready = 71;
inline constexpr int disk_media_error = 72;
inline constexpr int path_file_access_error = 75;
inline constexpr int path_not_found = 76;
} // namespace err

// The fixed message of a run error number; an unknown number gives "Unprintable error".
std::string_view run_error_message(int number) noexcept;

// Where a run error was raised: the file and line of the call that defaults it. The compilers'
// builtins are used rather than std::source_location, which clang 14 over libstdc++ 12 lacks.
struct call_site {
    const char* file = "";
    unsigned line = 0;

    // A default argument is evaluated at each call, so here() as one names the caller's line.
    static constexpr call_site here(const char* file = __builtin_FILE(),
                                    unsigned line = __builtin_LINE()) noexcept {
        return {file, line};
    }
};

class run_error : public std::exception {
  public:
    explicit run_error(int number, call_site where = call_site::here()) noexcept
        : number_(number), where_(where) {}

    int number() const noexcept { return number_; }
    call_site where() const noexcept { return where_; }
    // The call site as "MMMM:LLLL": a code of the source file, then the line, in hex, in a
    // fixed buffer, without the heap.
    std::array<char, 9> address() const noexcept;
    const char* what() const noexcept override { return run_error_message(number_).data(); }

  private:
    int number_;
    call_site where_;
};

// The one-line report of a run error, CR LF before and after it, held without the heap: a run
// that has no memory left still reports.
struct run_error_report {
    std::array<char, 80> bytes{};
    std::size_t size = 0;
    std::string_view text() const noexcept { return {bytes.data(), size}; }
};

run_error_report report_of(const run_error& error) noexcept;

[[noreturn]] inline void raise_run_error(int number, call_site where = call_site::here()) {
    throw run_error(number, where);
}

} // namespace fanfoldr
