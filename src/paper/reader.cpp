#include "paper/reader.hpp"

#include "base/run_error.hpp"

#include <cstring>

namespace fanfoldr {

namespace {

using namespace source_bytes;

// A line being assembled: its bytes lie together from start, where NULs dropped since have
// been closed up.
struct line_so_far {
    unsigned char* start;
    std::size_t length;
};

std::string_view view_of(const line_so_far& line) {
    return {reinterpret_cast<const char*>(line.start), line.length};
}

// Reads the next block. The part of a line read so far moves in front of the data first, so
// the line stays in one piece.
bool refill(read_block& in, line_so_far* line) {
    if (line) {
        unsigned char* moved = in.data - line->length;
        std::memmove(moved, line->start, line->length);
        line->start = moved;
    }
    return refill(in);
}

void append(line_so_far& line, const unsigned char* bytes, std::size_t size) {
    if (size > max_line_bytes - line.length) raise_run_error(err::illegal_function_call);
    unsigned char* end = line.start + line.length;
    if (end != bytes) std::memmove(end, bytes, size);
    line.length += size;
}

// Takes the line on from the NUL at the position, closing it up over this and every later NUL
// a byte at a time, up to the block's end or the next CR, LF or 1A: text with a NUL after each
// character, as UTF-16 writes it, would otherwise cost a scan and a move for every character.
void close_up_nuls(read_block& in, line_so_far& line) {
    const unsigned char* p = in.data + in.position;
    const unsigned char* const end = in.data + in.count;
    unsigned char* out = line.start + line.length;
    for (; p != end; ++p) {
        const unsigned char byte = *p;
        if (byte == NUL) continue;
        if (byte <= EOF_MARK && is_stop(byte)) break;
        if (static_cast<std::size_t>(out - line.start) == max_line_bytes)
            raise_run_error(err::illegal_function_call);
        *out++ = byte;
    }
    line.length = static_cast<std::size_t>(out - line.start);
    in.position = static_cast<std::size_t>(p - in.data);
}

// The LF a CR takes with it, across the end of the block if need be. A 1A stays for the end
// test.
void take_lf_after_cr(read_block& in, line_so_far& line) {
    if (in.position == in.count && !refill(in, &line)) return;
    if (in.data[in.position] == LF) ++in.position;
}

} // namespace

std::string_view read_source_line_slow_path(source_reader& source) {
    read_block& in = source.block;
    if (data_ends_here(in)) raise_run_error(err::input_past_end);
    line_so_far line{in.data + in.position, 0};
    // After a run of LFs the next byte is text whatever it is, even a CR.
    bool after_lf = false;
    for (;;) {
        if (in.position == in.count && !refill(in, &line)) break;
        unsigned char* at = in.data + in.position;
        if (after_lf) {
            if (*at == EOF_MARK) {
                in.more_data = false;
                break;
            }
            ++in.position;
            after_lf = *at == LF;
            if (*at != NUL) append(line, at, 1);
            continue;
        }
        const unsigned char* stop = find_stop(at);
        append(line, at, static_cast<std::size_t>(stop - at));
        in.position = static_cast<std::size_t>(stop - in.data);
        if (in.position == in.count) continue;
        if (*stop == CR) {
            ++in.position;
            take_lf_after_cr(in, line);
            break;
        }
        if (*stop == EOF_MARK) {
            in.more_data = false;
            break;
        }
        if (*stop == LF) {
            ++in.position;
            append(line, stop, 1);
            after_lf = true;
        } else {
            close_up_nuls(in, line);
        }
    }
    return view_of(line);
}

void make_source_block(source_reader& source, std::size_t block_size) {
    // In front of the data, room for the longest line, whose start is moved there when the line
    // runs on past the end of the block.
    make_read_block(source.block, block_size, max_line_bytes);
}

void attach_source(source_reader& source, const file_system& files, file_handle file) {
    attach_file(source.block, files, file);
}

bool source_at_end_slow_path(source_reader& source) {
    return data_ends_here(source.block);
}

void close_source(source_reader& source) {
    read_block& in = source.block;
    if (in.file == no_file) return;
    const file_handle file = in.file;
    in.file = no_file;
    in.files->close(file);
}

void close_source_quietly(source_reader& source) noexcept {
    read_block& in = source.block;
    if (in.file != no_file) close_quietly(*in.files, in.file);
    in.file = no_file;
}

} // namespace fanfoldr
