// A file read a block at a time for scans that look at whole words: the data starts at an
// aligned address, a NUL follows it so that every scan for a stop byte ends there, and readable
// slack lies beyond that.
#pragma once

#include "base/sse2.hpp"
#include "system/files.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace fanfoldr {

// Bytes after the end of every line handed out that may be read, though they are not part of
// it, so a caller can copy a fixed width without looking at the line's length first.
inline constexpr std::size_t line_read_slack = 128;
// How far past the byte it stops at a scan may read, in whole words.
inline constexpr std::size_t scan_overread = 64;
// After the data (or a line held elsewhere): the NUL that stops every scan, and the bytes a
// scan or a caller may read beyond it.
inline constexpr std::size_t read_tail_bytes = 1 + std::max(scan_overread, line_read_slack);

struct read_block {
    const file_system* files = nullptr;
    file_handle file = no_file;
    // A porch in front of the data (see make_read_block), the data, and the tail after it. Left
    // uninitialised: a run of many small files would otherwise clear a whole block for each,
    // and every byte a scan may read is written first (the tail with each read).
    std::unique_ptr<unsigned char[]> memory;
    std::size_t memory_size = 0;
    unsigned char* data = nullptr;
    std::size_t room = 0;     // the most bytes one read may deliver
    std::size_t count = 0;    // bytes the last read delivered
    std::size_t position = 0; // next byte to take
    bool more_data = false;   // false once the file, or a 1A, has ended the data
};

// Makes the memory for blocks of up to block_size bytes, with at least `porch` bytes in front of
// the data for a reader's own use. Throws "Out of memory".
void make_read_block(read_block& block, std::size_t block_size, std::size_t porch = 0);
// From now on the block reads this open file from its start.
void attach_file(read_block& block, const file_system& files, file_handle file);
// Reads the next block in place of the last, with a NUL after it. False, and no more data, at
// the end of the file or once a 1A has ended the data.
bool refill(read_block& block);

// Whether a byte lies at the position, reading the next block when this one is used up.
inline bool byte_ready(read_block& block) {
    return block.position < block.count || refill(block);
}

// Whether the data ends at the position: the file is done, or a 1A lies there, which ends it
// for good.
bool data_ends_here(read_block& block);

// The bytes that stop a scan of the data.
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

// The first CR, LF, NUL or 1A from p on. The NUL the reader keeps after its data stops every
// scan, which reads at most 15 bytes beyond the byte it stops at.
inline const unsigned char* find_stop(const unsigned char* p) {
#if defined(FANFOLDR_SSE2)
    // Sixteen bytes at a step, each compared with the four.
    const __m128i cr = _mm_set1_epi8(CR);
    const __m128i lf = _mm_set1_epi8(LF);
    const __m128i eof = _mm_set1_epi8(EOF_MARK);
    for (;; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf));
        const __m128i others =
            _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_setzero_si128()), _mm_cmpeq_epi8(bytes, eof));
        const int stops = _mm_movemask_epi8(_mm_or_si128(ends, others));
        if (stops != 0) return p + std::countr_zero(static_cast<unsigned>(stops));
    }
#else
    // Eight bytes at a step. All four lie below 1B. The subtraction flags every byte below 1B,
    // and besides them only a 1B right after a flagged byte, where the borrow runs on; each
    // flagged byte is tested in turn, so TABs, ESCs and the other controls that are text are
    // passed over.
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
#endif
}
} // namespace source_bytes

} // namespace fanfoldr
