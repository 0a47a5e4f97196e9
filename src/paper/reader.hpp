// The source read as lines: CR ends a line and takes one LF with it, a lone LF is text, NUL
// vanishes, and the first 1A ends the data.
#pragma once

#include "paper/io_block.hpp"
#include "system/files.hpp"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fanfoldr {

inline constexpr std::size_t max_line_bytes = 32767;
// Bytes after the end of every line handed out that may be read, though they are not part of
// it, so a caller can copy a fixed width without looking at the line's length first.
inline constexpr std::size_t line_read_slack = 128;

struct source_reader {
    const file_system* files = nullptr;
    file_handle file = no_file;
    // A room in front of the data for the start of a line that runs on into the next block, the
    // data, and the slack after it.
    std::vector<unsigned char> block;
    unsigned char* data = nullptr;
    std::size_t count = 0;    // bytes the last read delivered
    std::size_t position = 0; // next byte to hand out
    bool more_data = false;
    // Which file this is, so no output can be opened onto it.
    file_identity identity;
};

void open_source(source_reader& source, const file_system& files, const std::string& path,
                 std::size_t block_size = io_block_size);
// Reads a file opened already, of any kind; it stays open until close_source. Its identity is
// the caller's to know.
void adopt_source(source_reader& source, const file_system& files, file_handle file,
                  std::size_t block_size = io_block_size);
// The next line, as a view into the reader that lasts until the next call on it, with
// line_read_slack readable bytes after it. Throws "Input past end of file" when no data is left.
std::string_view read_source_line(source_reader& source);
bool source_at_end(source_reader& source);
void close_source(source_reader& source);
void close_source_quietly(source_reader& source) noexcept;

// The reader's common case is inline, so the paper loop takes a plain line without a call.

namespace source_bytes {
inline constexpr unsigned char CR = 0x0D;
inline constexpr unsigned char LF = 0x0A;
inline constexpr unsigned char NUL = 0x00;
inline constexpr unsigned char EOF_MARK = 0x1A;

// For a byte below 1B: whether it is one of the four.
inline bool is_stop(unsigned char byte) {
    constexpr std::uint32_t stops = 1u << CR | 1u << LF | 1u << NUL | 1u << EOF_MARK;
    return (stops >> byte & 1u) != 0;
}

// Eight bytes as one number, the first in the low bits whatever the machine's byte order; the
// compiler makes one load of it.
inline std::uint64_t load_little(const unsigned char* p) {
    using word = std::uint64_t;
    return word{p[0]} | word{p[1]} << 8 | word{p[2]} << 16 | word{p[3]} << 24 | word{p[4]} << 32 |
           word{p[5]} << 40 | word{p[6]} << 48 | word{p[7]} << 56;
}

// The first CR, LF, NUL or 1A from p on, eight bytes at a step. All four lie below 1B. The
// subtraction flags every byte below 1B, and besides them only a 1B right after a flagged
// byte, where the borrow runs on; each flagged byte is tested in turn, so TABs, ESCs and the
// other controls that are text are passed over. The NUL the reader keeps after its data stops
// every scan.
inline const unsigned char* find_stop(const unsigned char* p) {
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t high_bits = 0x8080808080808080u;
    for (;; p += 8) {
        const std::uint64_t word = load_little(p);
        for (std::uint64_t below = (word - 0x1B * ones) & ~word & high_bits; below != 0;
             below &= below - 1) {
            const unsigned char* at = p + std::countr_zero(below) / 8;
            if (is_stop(*at)) return at;
        }
    }
}
} // namespace source_bytes

// Any line: across blocks, with NULs, LF runs and 1A.
std::string_view read_line_in_steps(source_reader& source);
bool source_at_end_in_steps(source_reader& source);

inline std::string_view read_source_line(source_reader& source) {
    using namespace source_bytes;
    // Most lines are plain text ended by a CR, with the byte after it still in the block: the
    // line is handed out where it lies.
    if (source.more_data && source.position < source.count) {
        unsigned char* start = source.data + source.position;
        const unsigned char* stop = find_stop(start);
        const auto size = static_cast<std::size_t>(stop - start);
        const std::size_t next = source.position + size + 1;
        if (*stop == CR && next < source.count && size <= max_line_bytes) {
            source.position = next + (source.data[next] == LF ? 1 : 0);
            return {reinterpret_cast<const char*>(start), size};
        }
    }
    return read_line_in_steps(source);
}

inline bool source_at_end(source_reader& source) {
    if (source.more_data && source.position < source.count &&
        source.data[source.position] != source_bytes::EOF_MARK)
        return false;
    return source_at_end_in_steps(source);
}

} // namespace fanfoldr
