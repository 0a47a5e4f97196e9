#include "paper/output_file.hpp"

#include "base/run_error.hpp"

#include <algorithm>
#include <cstring>

namespace fanfoldr {

namespace {

// The kernel keeps a file's cache in large pages; a write that begins or ends inside one costs
// it a good deal more than one that fills whole pages, so a large buffer hands the file whole
// multiples of this from an offset that is one, and keeps the few bytes over for the next.
constexpr std::size_t write_unit = 64 * 1024;
// Room beyond the units, so that a full buffer holds whole units and only a little more.
constexpr std::size_t unit_margin = 4096;

} // namespace

namespace {

void make_buffer(output_file& out, const file_system& files, std::size_t buffer_size) {
    out.files = &files;
    out.capacity = std::max<std::size_t>(buffer_size, 1);
    out.flush_unit = 0;
    if (out.capacity >= 4 * write_unit && out.capacity % write_unit == 0) {
        out.flush_unit = write_unit;
        out.capacity += unit_margin;
    }
    out.buffer = std::make_unique_for_overwrite<char[]>(out.capacity + claim_scratch_bytes);
    out.used = 0;
}

} // namespace

void open_output(output_file& out, const file_system& files, const std::string& path,
                 std::size_t buffer_size) {
    make_buffer(out, files, buffer_size);
    const std::optional<file_handle> file =
        files.open(path, open_mode::create, io_step::create_output);
    if (!file) raise_run_error(err::path_not_found);
    out.file = *file;
}

void adopt_output(output_file& out, const file_system& files, file_handle file,
                  std::size_t buffer_size) {
    out.files = &files;
    out.file = file;
    make_buffer(out, files, buffer_size);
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
        throw;
    }
}

} // namespace

void flush_output(output_file& out) {
    if (out.file == no_file || out.used == 0) return;
    const std::size_t size = out.used;
    out.used = 0;
    write_all(out, out.buffer.get(), size);
}

void write_slow(output_file& out, std::string_view bytes) {
    const std::size_t whole = out.flush_unit ? out.used - out.used % out.flush_unit : 0;
    if (whole > 0 && bytes.size() <= out.capacity - (out.used - whole)) {
        const std::size_t rest = out.used - whole;
        out.used = 0;
        write_all(out, out.buffer.get(), whole);
        std::memmove(out.buffer.get(), out.buffer.get() + whole, rest);
        std::memcpy(out.buffer.get() + rest, bytes.data(), bytes.size());
        out.used = rest + bytes.size();
        return;
    }
    flush_output(out);
    if (bytes.size() >= out.capacity) {
        write_all(out, bytes.data(), bytes.size());
        return;
    }
    std::copy(bytes.begin(), bytes.end(), out.buffer.get());
    out.used = bytes.size();
}

void close_output(output_file& out) {
    if (out.file == no_file) return;
    flush_output(out);
    const file_handle file = out.file;
    out.file = no_file;
    out.files->close(file);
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
