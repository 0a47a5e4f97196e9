#include "paper/reader.hpp"

#include "base/run_error.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>

namespace fanfoldr {

namespace {

using namespace source_bytes;

// The bytes read start at a 64-byte boundary: the kernel copies into an aligned buffer several
// times faster than into one that malloc's header has shifted.
constexpr std::size_t data_alignment = 64;
// In front of the data, room for the longest line, whose start is moved there when the line
// runs on past the end of the block.
constexpr std::size_t porch_bytes =
    (max_line_bytes + data_alignment - 1) / data_alignment * data_alignment;
// How far past the NUL kept after the data a scan may look, in whole chunks.
constexpr std::size_t scan_overread = 64;
// After the data: the NUL, and the bytes a scan or a caller may read beyond it.
constexpr std::size_t tail_bytes = 1 + std::max(scan_overread, line_read_slack);

// The first byte from p on that is not NUL, or end.
const unsigned char* skip_nuls(const unsigned char* p, const unsigned char* end) {
    constexpr std::size_t chunk = 32;
    while (static_cast<std::size_t>(end - p) >= chunk) {
        unsigned char any = 0;
        for (std::size_t i = 0; i < chunk; ++i) any |= p[i];
        if (any != 0) break;
        p += chunk;
    }
    while (p != end && *p == NUL) ++p;
    return p;
}

// A line being assembled: its bytes lie together from start, where NULs dropped since have
// been closed up.
struct line_so_far {
    unsigned char* start;
    std::size_t length;
};

std::string_view view_of(const line_so_far& line) {
    return {reinterpret_cast<const char*>(line.start), line.length};
}

std::size_t block_room(const source_reader& source) {
    return source.block.size() - data_alignment - porch_bytes - tail_bytes;
}

// Reads the next block. The part of a line read so far moves in front of the data first, so
// the line stays in one piece.
bool refill(source_reader& source, line_so_far* line) {
    if (line) {
        unsigned char* moved = source.data - line->length;
        std::memmove(moved, line->start, line->length);
        line->start = moved;
    }
    const std::size_t n =
        source.files->read(source.file, reinterpret_cast<char*>(source.data), block_room(source));
    if (n == 0) {
        source.more_data = false;
        return false;
    }
    source.count = n;
    source.position = 0;
    source.data[source.count] = NUL;
    return true;
}

void append(line_so_far& line, const unsigned char* bytes, std::size_t size) {
    if (size > max_line_bytes - line.length) raise_run_error(err::illegal_function_call);
    unsigned char* end = line.start + line.length;
    if (end != bytes) std::memmove(end, bytes, size);
    line.length += size;
}

// The LF a CR takes with it, across the end of the block if need be. A 1A stays for the end
// test.
void take_lf_after_cr(source_reader& source, line_so_far& line) {
    if (source.position == source.count && !refill(source, &line)) return;
    if (source.data[source.position] == LF) ++source.position;
}

} // namespace

std::string_view read_line_in_steps(source_reader& source) {
    if (!source.more_data) raise_run_error(err::input_past_end);
    if (source.position == source.count && !refill(source, nullptr))
        raise_run_error(err::input_past_end);
    if (source.data[source.position] == EOF_MARK) {
        source.more_data = false;
        raise_run_error(err::input_past_end);
    }
    line_so_far line{source.data + source.position, 0};
    // After a run of LFs the next byte is text whatever it is, even a CR.
    bool after_lf = false;
    for (;;) {
        if (source.position == source.count && !refill(source, &line)) break;
        unsigned char* at = source.data + source.position;
        if (after_lf) {
            if (*at == EOF_MARK) {
                source.more_data = false;
                break;
            }
            ++source.position;
            after_lf = *at == LF;
            if (*at != NUL) append(line, at, 1);
            continue;
        }
        const unsigned char* stop = find_stop(at);
        append(line, at, static_cast<std::size_t>(stop - at));
        source.position = static_cast<std::size_t>(stop - source.data);
        if (source.position == source.count) continue;
        if (*stop == CR) {
            ++source.position;
            take_lf_after_cr(source, line);
            break;
        }
        if (*stop == EOF_MARK) {
            source.more_data = false;
            break;
        }
        ++source.position;
        if (*stop == LF) {
            append(line, stop, 1);
            after_lf = true;
        } else {
            source.position = static_cast<std::size_t>(
                skip_nuls(stop + 1, source.data + source.count) - source.data);
        }
    }
    return view_of(line);
}

namespace {

void make_block(source_reader& source, const file_system& files, std::size_t block_size) {
    source.files = &files;
    try {
        source.block.assign(
            data_alignment + porch_bytes + std::max<std::size_t>(block_size, 1) + tail_bytes, 0);
    } catch (const std::bad_alloc&) {
        raise_run_error(err::out_of_memory);
    }
    const auto address = reinterpret_cast<std::uintptr_t>(source.block.data() + porch_bytes);
    source.data = source.block.data() + porch_bytes + (-address & (data_alignment - 1));
    source.count = source.position = 0;
}

} // namespace

void open_source(source_reader& source, const file_system& files, const std::string& path,
                 std::size_t block_size) {
    make_block(source, files, block_size);
    const std::optional<file_handle> file = files.open(path, open_mode::read, io_step::open_source);
    if (!file) raise_run_error(err::file_not_found);
    source.file = *file;
    const file_info info = files.info(source.file, io_step::open_source);
    // Whatever took the probed file's place since: a device or FIFO could hang the run.
    if (info.kind != file_kind::regular) raise_run_error(err::path_file_access_error);
    source.identity = info.identity;
    source.more_data = true;
}

void adopt_source(source_reader& source, const file_system& files, file_handle file,
                  std::size_t block_size) {
    source.file = file;
    make_block(source, files, block_size);
    source.more_data = true;
}

bool source_at_end_in_steps(source_reader& source) {
    if (!source.more_data) return true;
    if (source.position == source.count && !refill(source, nullptr)) return true;
    if (source.data[source.position] == EOF_MARK) {
        source.more_data = false;
        return true;
    }
    return false;
}

void close_source(source_reader& source) {
    if (source.file == no_file) return;
    const file_handle file = source.file;
    source.file = no_file;
    source.files->close(file);
}

void close_source_quietly(source_reader& source) noexcept {
    if (source.file != no_file) close_quietly(*source.files, source.file);
    source.file = no_file;
}

} // namespace fanfoldr
