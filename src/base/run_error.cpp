/*
 * Turns a run error into its fixed message, its address and the report line that joins the two.
 * report_of asks the error for its number and address and appends the pieces in order to the array
 * inside the report it returns. None of these steps allocates.
 */
#include "base/run_error.hpp"

#include <array>
#include <utility>

namespace fanfoldr {

std::string_view run_error_message(int number) noexcept {
    // what() passes on only the data pointer of a message, so each text must stay a string
    // literal, with static lifetime and a terminating NUL.
    static constexpr std::array<std::pair<int, std::string_view>, 21> messages{{
        {err::illegal_function_call, "Illegal function call"},
        {err::overflow, "Overflow"},
        {err::out_of_memory, "Out of memory"},
        {err::type_mismatch, "Type mismatch"},
        {err::out_of_string_space, "Out of string space"},
        {err::device_timeout, "Device timeout"},
        {err::device_fault, "Device fault"},
        {err::out_of_paper, "Out of paper"},
        {err::file_not_found, "File not found"},
        {err::device_io_error, "Device I/O error"},
        {err::file_already_exists, "File already exists"},
        {err::disk_full, "Disk full"},
        {err::input_past_end, "Input past end of file"},
        {err::bad_file_name, "Bad file name"},
        {err::too_many_files, "Too many files"},
        {err::device_unavailable, "Device unavailable"},
        {err::permission_denied, "Permission denied"},
        {err::disk_not_ready, "Disk not ready"},
        {err::disk_media_error, "Disk-media error"},
        {err::path_file_access_error, "Path/File access error"},
        {err::path_not_found, "Path not found"},
    }};
    for (const auto& [n, text] : messages)
        if (n == number) return text;
    return "Unprintable error";
}

std::array<char, 9> run_error::address() const noexcept {
    // The module code hashes the file's base name, so it survives moves of the build tree.
    std::string_view file = where_.file;
    if (auto slash = file.find_last_of('/'); slash != std::string_view::npos)
        file.remove_prefix(slash + 1);
    // 32-bit FNV-1a; the multiplication is meant to wrap.
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : file) hash = (hash ^ c) * 16777619u;
    // Folds the upper half into the lower, so all 32 bits affect the four digits; two files can
    // still share a code.
    const unsigned module = (hash ^ (hash >> 16)) & 0xFFFFu;
    const unsigned line = where_.line & 0xFFFFu;
    constexpr char digits[] = "0123456789ABCDEF";
    std::array<char, 9> text{};
    for (int i = 0; i < 4; ++i) {
        text[static_cast<std::size_t>(3 - i)] = digits[(module >> (4 * i)) & 0xFu];
        text[static_cast<std::size_t>(8 - i)] = digits[(line >> (4 * i)) & 0xFu];
    }
    text[4] = ':';
    return text;
}

run_error_report report_of(const run_error& error) noexcept {
    run_error_report report;
    const auto add = [&report](std::string_view piece) {
        // A piece that does not fit is cut, so size never passes the array's end. The longest
        // message, 22 characters, makes a report of 66 bytes.
        const std::size_t room = report.bytes.size() - report.size;
        const std::size_t n = piece.size() < room ? piece.size() : room;
        for (std::size_t i = 0; i < n; ++i) report.bytes[report.size + i] = piece[i];
        report.size += n;
    };
    const std::array<char, 9> address = error.address();
    add("\r\n");
    add(run_error_message(error.number()));
    add(" in module FANFOLDR at address ");
    // The array holds no terminating NUL, so its length goes along.
    add(std::string_view(address.data(), address.size()));
    add("\r\n");
    return report;
}

} // namespace fanfoldr
