#include "paper/output_file.hpp"

#include "base/run_error.hpp"

#include <algorithm>
#include <cstring>

namespace fanfoldr {

void make_output_buffer(output_file& out, std::size_t buffer_size, std::size_t write_unit) {
    const std::size_t unit = std::max<std::size_t>(write_unit, 1);
    out.capacity = std::max<std::size_t>((buffer_size + unit - 1) / unit, 1) * unit;
    out.buffer = std::make_unique_for_overwrite<char[]>(out.capacity + claim_scratch_bytes);
    out.used = 0;
}

void attach_output(output_file& out, const file_system& files, file_handle file) {
    out.files = &files;
    out.file = file;
    out.used = 0;
    out.failed = false;
    out.discarded = false;
}

void discard_output(output_file& out) {
    out.files = nullptr;
    out.file = no_file;
    out.capacity = 0;
    out.used = 0;
    out.failed = false;
    out.discarded = true;
}

namespace {

// Writes everything or fails; a failed picture is closed at once and keeps what the system
// accepted, never the bytes that did not fit.
void write_all(output_file& out, const char* data, std::size_t size) {
    try {
        out.files->write(out.file, data, size);
    } catch (...) {
        close_quietly(*out.files, out.file);
        out.file = no_file;
        out.used = 0;
        out.failed = true;
        throw;
    }
}

} // namespace

void flush_output(output_file& out) {
    const std::size_t size = out.used;
    out.used = 0;
    if (out.file == no_file || size == 0) return;
    if (out.copy) out.copy->append(out.buffer.get(), size);
    write_all(out, out.buffer.get(), size);
}

void write_slow(output_file& out, std::string_view bytes) {
    if (out.discarded) return;
    // The buffer is filled to the brim and handed over whole, as often as the bytes need.
    while (bytes.size() > out.capacity - out.used) {
        const std::size_t room = out.capacity - out.used;
        std::memcpy(out.buffer.get() + out.used, bytes.data(), room);
        bytes.remove_prefix(room);
        out.used = out.capacity;
        flush_output(out);
    }
    std::memcpy(out.buffer.get() + out.used, bytes.data(), bytes.size());
    out.used += bytes.size();
}

void close_output(output_file& out) {
    if (out.file == no_file) return;
    flush_output(out);
    const file_handle file = out.file;
    out.file = no_file;
    try {
        out.files->close(file);
    } catch (...) {
        out.failed = true;
        throw;
    }
}

void close_output_quietly(output_file& out) noexcept {
    if (out.file == no_file) return;
    try {
        flush_output(out);
    } catch (...) {
        // The first failure was reported already; this one has nowhere to go.
    }
    if (out.file != no_file) close_quietly(*out.files, out.file);
    out.file = no_file;
}

} // namespace fanfoldr
