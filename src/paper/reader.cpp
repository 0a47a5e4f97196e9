#include "paper/reader.hpp"

#include "base/run_error.hpp"

#include <cstring>
#include <optional>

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

#if defined(FANFOLDR_SSE2)
// Closes up sixteen bytes from p at out, which lies at or before p, when they hold no CR, LF or
// 1A and their NULs are none, or every other byte (text as UTF-16 writes ASCII, from either
// byte of a character); gives how many bytes it kept, or nothing for any other sixteen.
std::optional<std::size_t> close_up_sixteen(const unsigned char* p, unsigned char* out) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(CR)),
                                      _mm_cmpeq_epi8(bytes, _mm_set1_epi8(LF)));
    const __m128i stops = _mm_or_si128(ends, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(EOF_MARK)));
    if (_mm_movemask_epi8(stops) != 0) return std::nullopt;
    const int nuls = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128()));
    auto* const to = reinterpret_cast<__m128i*>(out);
    if (nuls == 0) {
        _mm_storeu_si128(to, bytes);
        return 16;
    }
    // Each pair of bytes as a number below 100 hex is the one byte that is not NUL, which the
    // pack narrows to a byte without change.
    if (nuls == 0xAAAA) {
        _mm_storel_epi64(to, _mm_packus_epi16(bytes, bytes));
        return 8;
    }
    if (nuls == 0x5555) {
        const __m128i high = _mm_srli_epi16(bytes, 8);
        _mm_storel_epi64(to, _mm_packus_epi16(high, high));
        return 8;
    }
    return std::nullopt;
}
#endif

// Takes the line on from the NUL at the position, closing it up over this and every later NUL,
// up to the block's end or the next CR, LF or 1A: text with a NUL after each character, as
// UTF-16 writes it, would otherwise cost a scan and a move for every character. Sixteen bytes
// at a step where they allow it, else a byte at a time.
void close_up_nuls(read_block& in, line_so_far& line) {
    const unsigned char* p = in.data + in.position;
    const unsigned char* const end = in.data + in.count;
    unsigned char* out = line.start + line.length;
    bool stopped = false;
    while (p != end && !stopped) {
#if defined(FANFOLDR_SSE2)
        // The steps stop short of the limit, which the bytes after them meet exactly.
        while (end - p >= 16 && static_cast<std::size_t>(out - line.start) + 16 <= max_line_bytes) {
            const std::optional<std::size_t> kept = close_up_sixteen(p, out);
            if (!kept) break;
            p += 16;
            out += *kept;
        }
        // The sixteen bytes a step refused, then the steps again.
        const unsigned char* const bytes_end = end - p > 16 ? p + 16 : end;
#else
        const unsigned char* const bytes_end = end;
#endif
        for (; p != bytes_end; ++p) {
            const unsigned char byte = *p;
            if (byte == NUL) continue;
            if (byte <= EOF_MARK && is_stop(byte)) {
                stopped = true;
                break;
            }
            if (static_cast<std::size_t>(out - line.start) == max_line_bytes)
                raise_run_error(err::illegal_function_call);
            *out++ = byte;
        }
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
