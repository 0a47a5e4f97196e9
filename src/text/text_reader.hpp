// A text file as today's systems write it, read as lines of code page 437: LF, CR LF or a lone
// CR ends a line, UTF-8 becomes code page 437, tabs are expanded and control bytes blanked.
// The lines keep the source reader's contract, so the paper run takes either.
#pragma once

#include "base/sse2.hpp"
#include "paper/furniture.hpp"
#include "paper/io_block.hpp"
#include "paper/read_block.hpp"
#include "system/files.hpp"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fanfoldr {

enum class text_encoding {
    automatic, // each line that is valid UTF-8 as UTF-8, any other as code page 437
    utf8,      // every line as UTF-8, each invalid byte a "?"
    cp437,     // the bytes as they are
};

struct text_options {
    text_encoding encoding = text_encoding::automatic;
    int tab_size = 8; // 0 keeps tabs as they are
    // The lines in UTF-8, the text's own characters, in place of code page 437 bytes.
    bool characters = false;
    // A form feed kept as its byte, for the paper to end its page at, instead of a blank; the
    // tab stops after it count from it.
    bool form_feeds = false;
    // Characters for code page 437 pictures: an ellipsis is three dots, as code page 437 shows
    // it, so that the columns after it are the pictures' own.
    bool dotted_ellipsis = false;
    // Read for characters, a line whose characters each take one cell and are each a byte of
    // code page 437 is also given as those bytes (line_in_cp437), made as its characters are
    // read: for code page 437 pictures, which then need not decode the line again.
    bool cp437_lines = false;
};

// Bytes that grow as a line needs them, with line_read_slack readable bytes after the line they
// hand out.
struct line_bytes {
    std::unique_ptr<unsigned char[]> bytes;
    std::size_t capacity = 0;
    std::size_t size = 0;
    std::size_t written = 0; // bytes from the start that have been written, so may be read
};

// No code page 437 bytes of a line (text_reader::cp437_size), no cells known (cells).
inline constexpr std::size_t no_cp437 = SIZE_MAX;
inline constexpr std::size_t unknown_line_cells = SIZE_MAX;

struct text_reader {
    text_options options;
    read_block block;
    bool started = false; // whether the start has been looked at for a byte-order mark
    // Leading bytes that looked like a byte-order mark and were not one: the start of the
    // first line, held in `raw`.
    std::size_t carried = 0;
    line_bytes raw;     // a line gathered from several blocks or closed up over NULs
    line_bytes out;     // a line that had to be converted
    bool ascii = false; // whether the last line handed out is plain ASCII
    // The cells of the last line handed out, read for characters, when they are known.
    std::size_t cells = unknown_line_cells;
    // The last line handed out as code page 437, a byte a cell, when options.cp437_lines asks
    // for it (cp437_size its bytes, or no_cp437), and whether each byte is a character of its own.
    line_bytes cp437;
    std::size_t cp437_size = no_cp437;
    bool cp437_by_bytes = false;
    // The 1A bytes at the end of what has been read, with the line ends and NULs among and
    // after them: held back until the file shows whether any text follows. Only end marks
    // that nothing but such bytes follow are dropped, as the marks DOS editors left.
    std::vector<unsigned char> end_marks;
    std::size_t read_size = 0; // the bytes one read asks for
    bool file_done = false;    // whether a read has found the end of the file
    // A line longer than a piece is handed out in pieces, so that its memory stays bounded
    // whatever its length: whether the last piece handed out is not its line's end; the places
    // its earlier pieces took, for the tab stops; whether one of them was no UTF-8, read
    // automatically; and where in `raw` the bytes after the last piece begin and end, with the
    // byte that the piece's stop byte took the place of.
    bool goes_on = false;
    std::size_t line_column = 0;
    bool line_cp437 = false;
    std::size_t rest_from = 0;
    std::size_t rest_to = 0;
    unsigned char rest_first = 0;
    std::uint64_t form_feeds = 0; // kept so far
};

// Whether the line just read goes on in the next read.
inline bool line_goes_on(const text_reader& reader) {
    return reader.goes_on;
}

// A name in UTF-8 as code page 437 for a title, each character as the reader converts it; a
// control character, which a title cannot show, is "?".
std::string cp437_title(std::string_view utf8);

// Reads an already open file (the caller owns and closes the handle).
text_reader open_text(const file_system& files, file_handle file, text_options options,
                      std::size_t block_size = io_block_size);

// The next line in code page 437, tabs expanded, controls blanked: a view that lasts until the
// next call on the reader, with line_read_slack readable bytes after it. Throws "Input past end
// of file" when no line is left.
std::string_view read_source_line(text_reader& reader);
bool source_at_end(text_reader& reader);

// A text of the reader's characters (UTF-8, whole characters) as code page 437, a byte a cell:
// each character that code page 437 has its byte, a letter and the one mark after it as one
// byte where code page 437 has them so, any other character a "?" per cell. `out` has room for
// the text's cells (never more than its bytes). Gives the bytes written, and whether each is one
// character of the text; when only that is wanted, it gives up at the first that is not.
cp437_text cp437_of_characters(std::string_view text, char* out,
                               cp437_wanted wanted = cp437_wanted::any_text);

namespace text_bytes {
// The first byte from p on that is below 20 hex or above 7E: every line end, NUL, 1A, tab and
// control, and every byte of UTF-8 beyond ASCII. The NUL kept after the data stops every scan,
// which reads at most 15 bytes beyond the byte it stops at.
inline const unsigned char* find_special(const unsigned char* p) {
#if defined(FANFOLDR_SSE2)
    // Sixteen bytes at a step: as signed bytes, those above 7F are negative, so one comparison
    // finds them with the controls.
    const __m128i space = _mm_set1_epi8(0x20);
    const __m128i del = _mm_set1_epi8(0x7F);
    for (;; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int special = _mm_movemask_epi8(
            _mm_or_si128(_mm_cmplt_epi8(bytes, space), _mm_cmpeq_epi8(bytes, del)));
        if (special != 0) return p + std::countr_zero(static_cast<unsigned>(special));
    }
#else
    // Eight bytes at a step. Only bytes at or after a flagged one can be flagged wrongly (by the
    // borrow of a byte below 20, or the carry of an FF), so the lowest flag is exact.
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t high_bits = 0x8080808080808080u;
    for (;; p += 8) {
        const std::uint64_t word = source_bytes::load_little(p);
        const std::uint64_t special =
            (((word - 0x20 * ones) & ~word) | word | (word + ones)) & high_bits;
        if (special != 0) return p + std::countr_zero(special) / 8;
    }
#endif
}

// The first byte from p on below 20 hex or 7F: what the code page 437 reading must change.
inline const unsigned char* find_control(const unsigned char* p) {
#if defined(FANFOLDR_SSE2)
    const __m128i del = _mm_set1_epi8(0x7F);
    for (;; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Unsigned below 20: the bytes that a saturating subtraction of 1F leaves at 0.
        const __m128i below =
            _mm_cmpeq_epi8(_mm_subs_epu8(bytes, _mm_set1_epi8(0x1F)), _mm_setzero_si128());
        const int control = _mm_movemask_epi8(_mm_or_si128(below, _mm_cmpeq_epi8(bytes, del)));
        if (control != 0) return p + std::countr_zero(static_cast<unsigned>(control));
    }
#else
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t high_bits = 0x8080808080808080u;
    for (;; p += 8) {
        const std::uint64_t word = source_bytes::load_little(p);
        const std::uint64_t del = word ^ (0x7F * ones);
        const std::uint64_t control =
            (((word - 0x20 * ones) & ~word) | ((del - ones) & ~del)) & high_bits;
        if (control != 0) return p + std::countr_zero(control) / 8;
    }
#endif
}

// Whether the byte above 7F at p surely starts no character of UTF-8: it is no lead byte, or
// no continuation byte follows it. (Some that pass start none either; the decoder tells.)
inline bool starts_no_utf8(const unsigned char* p) {
    return p[0] < 0xC2 || p[0] > 0xF4 || (p[1] & 0xC0) != 0x80;
}
} // namespace text_bytes

// Any line: across blocks, converted, at the start of the file.
std::string_view read_text_line_slow_path(text_reader& reader);
// The line at the reader's position, which lies in the block as far as `first`, its first byte
// that is not plain ASCII.
std::string_view read_converted_line(text_reader& reader, const unsigned char* first);
bool text_at_end_slow_path(text_reader& reader);

// The common cases inline: a line ended by LF, CR LF or CR inside the block, of plain ASCII or
// of code page 437 bytes that are surely not UTF-8, without tabs or controls, is handed out where
// it lies. NULs are removed before the line ends are looked for, so a CR with a NUL after it
// takes the longer way.
inline std::string_view read_source_line(text_reader& reader) {
    using namespace source_bytes;
    read_block& in = reader.block;
    if (in.position < in.count && in.more_data && reader.carried == 0 && !reader.goes_on) {
        const unsigned char* start = in.data + in.position;
        const unsigned char* first = text_bytes::find_special(start);
        const unsigned char* stop = first;
        // Read automatically, a line whose first byte above 7F starts no UTF-8 is all bytes.
        if (*first >= 0x80 && reader.options.encoding != text_encoding::utf8 &&
            !reader.options.characters &&
            (reader.options.encoding == text_encoding::cp437 || text_bytes::starts_no_utf8(first)))
            stop = text_bytes::find_control(first + 1);
        const auto next = static_cast<std::size_t>(stop - in.data) + 1;
        if (*stop == LF || (*stop == CR && next < in.count && in.data[next] != NUL)) {
            in.position = next + (*stop == CR && in.data[next] == LF ? 1 : 0);
            reader.ascii = stop == first;
            reader.cells = static_cast<std::size_t>(stop - start);
            reader.cp437_size = no_cp437;
            return {reinterpret_cast<const char*>(start), static_cast<std::size_t>(stop - start)};
        }
        return read_converted_line(reader, first);
    }
    return read_text_line_slow_path(reader);
}

inline bool line_is_ascii(const text_reader& reader) {
    return reader.ascii;
}

// The last line handed out as code page 437 bytes, a byte a cell, the bytes cp437_of_characters
// makes of it, when it was read whole, it is not plain ASCII (which is its own code page 437),
// its cells are known and options.cp437_lines asked for it; else nothing. line_in_cp437 gives
// them only when each is one character of the line. They last as the line does, with
// line_read_slack readable bytes after them.
inline std::optional<std::string_view> line_in_cp437_cells(const text_reader& reader) {
    if (reader.cp437_size == no_cp437) return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(reader.cp437.bytes.get()),
                            reader.cp437_size);
}
inline std::optional<std::string_view> line_in_cp437(const text_reader& reader) {
    return reader.cp437_by_bytes ? line_in_cp437_cells(reader) : std::nullopt;
}

// The cells of the last line handed out, read whole for characters, when the reader knows them
// for sure; else nothing.
inline std::optional<std::size_t> line_cells(const text_reader& reader) {
    if (reader.cells == unknown_line_cells) return std::nullopt;
    return reader.cells;
}

inline bool source_at_end(text_reader& reader) {
    using namespace source_bytes;
    const read_block& in = reader.block;
    if (in.position < in.count && in.more_data && reader.carried == 0) {
        const unsigned char next = in.data[in.position];
        if (next != NUL) return false;
    }
    return text_at_end_slow_path(reader);
}

} // namespace fanfoldr
