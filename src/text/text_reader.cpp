#include "text/text_reader.hpp"

#include "base/cell_width.hpp"
#include "base/run_error.hpp"
#include "base/utf8.hpp"
#include "text/cp437_table.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

namespace fanfoldr {

namespace {

using namespace source_bytes;

constexpr unsigned char BEL = 0x07;
constexpr unsigned char BS = 0x08;
constexpr unsigned char TAB = 0x09;
constexpr unsigned char ESC = 0x1B;
constexpr unsigned char FORM_FEED = 0x0C;
constexpr unsigned char DEL = 0x7F;

// A line gathered past this many bytes is handed out in pieces of about this size.
constexpr std::size_t piece_bytes = 64 * 1024;
// How far before a piece's end an ESC moves the end to it, so that no sequence of that length
// is split between two pieces.
constexpr std::size_t escape_reach = 4096;

// The most end marks and line ends held back after the first 1A of a block's end; a longer run
// is text like any other, so that memory stays bounded.
constexpr std::size_t most_end_marks = 64 * 1024;

bool is_mark_or_end(unsigned char byte) {
    return byte == EOF_MARK || byte == CR || byte == LF || byte == NUL;
}

// The next block, in the block's place, with a NUL after it; false at the end of the data. A
// run of end marks, line ends and NULs at the block's end is held back from its first 1A on and
// put in front of the next block, or, at the end of the file, given without its 1A bytes.
bool fill(text_reader& reader) {
    read_block& in = reader.block;
    if (!in.more_data) return false;
    for (;;) {
        const std::size_t held = reader.end_marks.size();
        if (held != 0) std::memcpy(in.data, reader.end_marks.data(), held);
        reader.end_marks.clear();
        const std::size_t n = reader.file_done
                                  ? 0
                                  : in.files->read(in.file, reinterpret_cast<char*>(in.data) + held,
                                                   reader.read_size);
        std::size_t count = held + n;
        if (n == 0) {
            reader.file_done = true;
            count =
                static_cast<std::size_t>(std::remove(in.data, in.data + held, EOF_MARK) - in.data);
            in.more_data = count != 0;
        } else {
            std::size_t mark = count;
            while (mark > 0 && is_mark_or_end(in.data[mark - 1])) --mark;
            while (mark < count && in.data[mark] != EOF_MARK) ++mark;
            if (mark < count && count - mark <= most_end_marks) {
                reader.end_marks.assign(in.data + mark, in.data + count);
                count = mark;
            }
            if (count == 0) continue;
        }
        in.count = count;
        in.position = 0;
        in.data[count] = NUL;
        return count != 0;
    }
}

bool byte_ready(text_reader& reader) {
    return reader.block.position < reader.block.count || fill(reader);
}

void grow(line_bytes& line, std::size_t size) {
    try {
        const std::size_t capacity = std::max(size + read_tail_bytes, 2 * line.capacity);
        auto bytes = std::make_unique_for_overwrite<unsigned char[]>(capacity);
        if (line.size != 0) std::memcpy(bytes.get(), line.bytes.get(), line.size);
        line.bytes = std::move(bytes);
        line.capacity = capacity;
        line.written = line.size;
    } catch (const std::bad_alloc&) {
        raise_run_error(err::out_of_memory);
    }
}

// Room for `size` bytes and the tail after them. The bytes already held stay; new room is left
// as it is, since the room asked for is mostly far more than a line takes.
inline unsigned char* make_room(line_bytes& line, std::size_t size) {
    if (size + read_tail_bytes > line.capacity) grow(line, size);
    return line.bytes.get();
}

// The tail after a line of `size` bytes, written before the line is handed out: the part never
// written is zeroed, once, so that a scan or a copy past the line's end reads no undefined bytes.
inline void define_tail(line_bytes& line, std::size_t size) {
    const std::size_t end = size + read_tail_bytes;
    if (end <= line.written) return;
    const std::size_t from = std::max(line.written, size);
    std::memset(line.bytes.get() + from, 0, end - from);
    line.written = end;
}

void append(line_bytes& line, const unsigned char* bytes, std::size_t size) {
    if (size > SIZE_MAX / 2 - line.size) raise_run_error(err::out_of_memory);
    unsigned char* start = make_room(line, line.size + size);
    if (size != 0) std::memcpy(start + line.size, bytes, size);
    line.size += size;
}

// A byte-order mark is skipped only as the file's first three bytes (NULs aside, as
// everywhere). When the first bytes only begin one, they are the first line's start, kept aside
// since they may lie in blocks already gone.
void take_byte_order_mark(text_reader& reader) {
    read_block& in = reader.block;
    reader.started = true;
    if (reader.options.encoding == text_encoding::cp437) return;
    static constexpr unsigned char bom[] = {0xEF, 0xBB, 0xBF};
    std::size_t matched = 0;
    while (matched < sizeof bom) {
        if (!byte_ready(reader)) break;
        const unsigned char byte = in.data[in.position];
        if (byte != NUL && byte != bom[matched]) break;
        ++in.position;
        if (byte != NUL) ++matched;
    }
    if (matched != 0 && matched != sizeof bom) {
        append(reader.raw, bom, matched);
        reader.carried = matched;
    }
}

// Past the NULs from the position on, across blocks.
void skip_nul_run(text_reader& reader) {
    read_block& in = reader.block;
    for (;;) {
        while (in.position < in.count && in.data[in.position] == NUL) ++in.position;
        if (in.position < in.count || !fill(reader)) return;
    }
}

// Takes the line on into `raw` from the position, dropping every NUL, a byte at a time up to
// the block's end, the next CR, LF or 1A, or `most` bytes in `raw`: text with a NUL after each
// character, as UTF-16 writes it, would otherwise cost a scan and a copy for every character.
void close_up_nuls(read_block& in, line_bytes& raw, std::size_t most) {
    const unsigned char* p = in.data + in.position;
    const unsigned char* const end = in.data + in.count;
    unsigned char* out = make_room(raw, raw.size + static_cast<std::size_t>(end - p));
    std::size_t n = raw.size;
    for (; p != end && n < most; ++p) {
#if defined(FANFOLDR_SSE2)
        // Eight characters at a step while each has a NUL after it and none ends the line.
        while (end - p >= 16 && most - n >= 8) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const auto nuls = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128())));
            const __m128i stops =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(CR)),
                                          _mm_cmpeq_epi8(bytes, _mm_set1_epi8(LF))),
                             _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(EOF_MARK))));
            if (nuls != 0xAAAA || _mm_movemask_epi8(stops) != 0) break;
            // Each pair of bytes is a number below 256, its character: packed to a byte each.
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + n), _mm_packus_epi16(bytes, bytes));
            n += 8;
            p += 16;
        }
        if (p == end || n >= most) break;
#endif
        const unsigned char byte = *p;
        if (byte == NUL) continue;
        if (byte <= EOF_MARK && is_stop(byte)) break;
        out[n++] = byte;
    }
    raw.size = n;
    in.position = static_cast<std::size_t>(p - in.data);
}

struct raw_line {
    const unsigned char* bytes;
    std::size_t size;
};

// The held line, with a NUL after it like every line in the block has a stop byte after it:
// the scans and the decoder stop there without counting.
raw_line with_stop_byte(line_bytes& line) {
    unsigned char* bytes = make_room(line, line.size);
    define_tail(line, line.size);
    bytes[line.size] = NUL;
    return {bytes, line.size};
}

// The gathered bytes up to a place near their end as a piece of the line, the rest kept for the
// next. The place splits no character, escape sequence or overstrike, unless one is longer than
// a piece.
raw_line cut_piece(text_reader& reader) {
    line_bytes& raw = reader.raw;
    with_stop_byte(raw);
    unsigned char* bytes = raw.bytes.get();
    std::size_t cut = raw.size - 16;
    while (cut > 1 && (bytes[cut] & 0xC0) == 0x80) --cut;
    for (std::size_t at = cut; at-- > cut - std::min(cut, escape_reach) + 1;)
        if (bytes[at] == ESC) {
            cut = at;
            break;
        }
    for (int steps = 0; steps < 8 && cut > 1 && (bytes[cut] == BS || bytes[cut - 1] == BS); ++steps)
        --cut;
    reader.goes_on = true;
    reader.rest_from = cut;
    reader.rest_to = raw.size;
    reader.rest_first = bytes[cut];
    bytes[cut] = NUL;
    return {bytes, cut};
}

// The bytes of the next line, or of its next piece, without its end and with NULs closed up:
// where they lie in the block when they are together there, else gathered into `raw`.
raw_line gather(text_reader& reader) {
    read_block& in = reader.block;
    line_bytes& raw = reader.raw;
    raw.size = reader.carried;
    reader.carried = 0;
    if (reader.goes_on) {
        // The bytes after the last piece begin this one.
        unsigned char* bytes = raw.bytes.get();
        bytes[reader.rest_from] = reader.rest_first;
        raw.size = reader.rest_to - reader.rest_from;
        std::memmove(bytes, bytes + reader.rest_from, raw.size);
        reader.goes_on = false;
    }
    const auto finish = [&](const unsigned char* at, std::size_t size) -> raw_line {
        if (raw.size == 0) return {at, size};
        append(raw, at, size);
        return with_stop_byte(raw);
    };
    for (;;) {
        if (!byte_ready(reader)) return with_stop_byte(raw);
        if (raw.size >= piece_bytes) return cut_piece(reader);
        const unsigned char* at = in.data + in.position;
        const unsigned char* stop = find_stop(at);
        const auto size = static_cast<std::size_t>(stop - at);
        in.position = static_cast<std::size_t>(stop - in.data);
        if (raw.size + size > piece_bytes) {
            // The piece is full before the stop: every piece of a line is the same size, where
            // the blocks end makes no difference.
            const std::size_t take = piece_bytes - raw.size;
            append(raw, at, take);
            in.position = static_cast<std::size_t>(at - in.data) + take;
            return cut_piece(reader);
        }
        if (in.position == in.count) {
            append(raw, at, size);
            continue;
        }
        ++in.position;
        switch (*stop) {
        case NUL:
            append(raw, at, size);
            close_up_nuls(in, raw, piece_bytes);
            continue;
        case EOF_MARK: // text, which the conversion blanks
            append(raw, at, size + 1);
            continue;
        case CR:
            if (in.position < in.count && in.data[in.position] != NUL) {
                if (in.data[in.position] == LF) ++in.position;
                return finish(at, size);
            }
            // The LF that may follow lies past NULs or in a later block, which takes this
            // one's place: the line is kept aside first.
            append(raw, at, size);
            skip_nul_run(reader);
            if (in.position < in.count && in.data[in.position] == LF) ++in.position;
            return with_stop_byte(raw);
        default: // LF
            return finish(at, size);
        }
    }
}

std::uint8_t composed_byte(char32_t base, char32_t mark) {
    for (std::size_t i = 0; i < cp437::composed_count; ++i)
        if (cp437::composed[i].base == base && cp437::composed[i].mark == mark)
            return cp437::composed[i].byte;
    return cp437::unknown;
}

// Writes the character of a table entry; `out` has room.
std::size_t put_entry(unsigned char* out, std::size_t n, std::uint8_t entry) {
    switch (entry) {
    case cp437::unknown:
        out[n] = '?';
        return n + 1;
    case cp437::ellipsis:
        out[n] = out[n + 1] = out[n + 2] = '.';
        return n + 3;
    default:
        out[n] = entry;
        return n + 1;
    }
}

// Copies a run of bytes that stay as they are, sixteen at a time: both sides have room after
// the run.
void copy_run(unsigned char* out, const unsigned char* from, std::size_t size) {
    for (std::size_t i = 0; i < size; i += 16) std::memcpy(out + i, from + i, 16);
}

// The tabs from p on, which is one, up to sixteen.
std::size_t tab_run(const unsigned char* p) {
#if defined(FANFOLDR_SSE2)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return static_cast<std::size_t>(std::countr_one(
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(TAB))))));
#else
    std::size_t tabs = 1;
    while (tabs < 16 && p[tabs] == TAB) ++tabs;
    return tabs;
#endif
}

// The combining marks from p on: how many, the first of them, whether U+FE0F is among them,
// and where they end.
struct marks_after {
    int count = 0;
    char32_t first = 0;
    bool emoji_variation = false;
};
marks_after take_marks(const unsigned char*& p) {
    marks_after marks;
    for (char32_t code_point; *p >= 0x80; ++marks.count) {
        const int length = decode_utf8(p, code_point);
        if (length == 0 || cp437::entry(code_point) != cp437::mark) break;
        if (marks.count == 0) marks.first = code_point;
        marks.emoji_variation = marks.emoji_variation || code_point == cells::emoji_variation;
        p += length;
    }
    return marks;
}

// The cells of a character that code page 437 lacks, each a "?": two for a wide one, none for a
// joiner, and a flag's two for its first regional indicator alone.
int unknown_cells(char32_t code_point, bool emoji_variation, bool& open_flag) {
    const std::uint8_t entry = cells::entry(code_point);
    int count = entry & cells::width_mask;
    if ((entry & cells::regional) != 0) {
        count = open_flag ? 0 : count;
        open_flag = !open_flag;
        return count;
    }
    open_flag = false;
    return (entry & cells::emoji_text) != 0 && emoji_variation ? 2 : count;
}

// The bytes of the terminal's escape sequence at p, an ESC, that go without a trace: a control
// sequence (ESC [, parameter bytes 30-3F, intermediate bytes 20-2F, a final byte 40-7E); a
// string (ESC ], P, X, ^ or _) up to BEL or ESC \, or up to the line's end; or ESC and one byte
// 40-5F. 0 for any other ESC, which is a control. The stop byte after every line ends the
// scans.
std::size_t escape_length(const unsigned char* p) {
    const unsigned char kind = p[1];
    if (kind == '[') {
        std::size_t i = 2;
        while (p[i] >= 0x30 && p[i] <= 0x3F) ++i;
        while (p[i] >= 0x20 && p[i] <= 0x2F) ++i;
        return p[i] >= 0x40 && p[i] <= 0x7E ? i + 1 : 0;
    }
    if (kind == ']' || kind == 'P' || kind == 'X' || kind == '^' || kind == '_') {
        for (std::size_t i = 2;; ++i) {
            if (p[i] == BEL) return i + 1;
            if (p[i] == ESC && p[i + 1] == '\\') return i + 2;
            if (p[i] < EOF_MARK && is_stop(p[i])) return i;
        }
    }
    return kind >= 0x40 && kind <= 0x5F ? 2 : 0;
}

// The line as converted, and the stop byte it ended at.
struct converted {
    const unsigned char* end = nullptr;
    std::string_view line;
    std::ptrdiff_t extra = 0;               // its cells less its bytes
    bool ascii = true;                      // whether it is plain ASCII
    std::size_t cells = unknown_line_cells; // its cells, when they are surely those of its text
    std::size_t cp437_size = no_cp437;      // its bytes in reader.cp437, as cp437_lines asks
    bool cp437_by_bytes = false;            // whether each of them is a character of its own
};

// What each byte from 80 hex up, read as code page 437 for its character, becomes when that
// character is made code page 437 again, and whether that is the byte itself, one character of
// one cell (all but the no-break space, which comes back a blank).
struct high_byte_again {
    unsigned char byte = '?';
    bool own = false;
};
std::array<high_byte_again, 128> make_high_bytes_again() {
    std::array<high_byte_again, 128> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const cp437::utf8_glyph& glyph = cp437::high_glyphs[i];
        char back[4] = {};
        const std::string_view character(reinterpret_cast<const char*>(glyph.bytes), glyph.size);
        const cp437_text text = cp437_of_characters(character, back);
        bytes[i].byte = static_cast<unsigned char>(back[0]);
        bytes[i].own = text.byte_a_character && text.size == 1 && bytes[i].byte == 0x80 + i;
    }
    return bytes;
}
// Made once, from the tables of code page 437 and of cells, which need no making.
const std::array<high_byte_again, 128> high_bytes_again = make_high_bytes_again();

// A line of characters made code page 437 as the reader takes them, the same bytes as
// cp437_of_characters makes of the whole line, a byte a cell: a character that code page 437
// has is its byte, any other a "?" a cell, and a mark goes with the letter before it.
struct cp437_maker {
    unsigned char* bytes = nullptr;
    std::size_t size = 0;
    bool by_bytes = true;   // whether each character is one cell and a byte of its own
    char32_t letter = 0;    // the character before, when a mark may compose with it
    std::uint8_t shown = 0; // its byte as written
    int marks = 0;          // the marks after it so far

    // Bytes of plain ASCII, which stay as they are; both sides have room for sixteen bytes at
    // a time.
    void plain(const unsigned char* from, std::size_t count) {
        if (count == 0) return;
        copy_run(bytes + size, from, count);
        size += count;
        letter = shown = from[count - 1];
        marks = 0;
    }
    void plain(unsigned char byte) {
        bytes[size++] = byte;
        letter = shown = byte;
        marks = 0;
    }
    // The end of a character that no mark composes with.
    void no_letter() { letter = 0; }
    // A character beyond ASCII and its cells, as cp437_of_characters takes it.
    void character(char32_t code_point, int cells) {
        const std::uint8_t entry = cp437::entry(code_point);
        // A no-break space is a blank in code page 437, where no break may go.
        by_bytes = by_bytes && cells == 1 && entry != ' ';
        if (cells == 0) {
            // A letter with one mark is the letter's composed byte where there is one; with
            // more marks, the letter alone. Other characters of no cell leave no trace.
            if (entry != cp437::mark || letter == 0) return;
            if (++marks == 1) {
                const std::uint8_t composed = composed_byte(letter, code_point);
                if (composed != cp437::unknown) bytes[size - 1] = composed;
            } else {
                bytes[size - 1] = shown;
            }
            return;
        }
        const bool known =
            entry != cp437::unknown && entry != cp437::mark && entry != cp437::ellipsis;
        bytes[size++] = known ? entry : entry == cp437::ellipsis ? '.' : '?';
        if (cells == 2) bytes[size++] = '?';
        letter = cells == 1 && known ? code_point : 0;
        shown = known ? entry : 0;
        marks = 0;
    }
    // A byte of a line read as code page 437, as its character comes back; no mark follows it.
    void high_byte(unsigned char byte) {
        const high_byte_again again = high_bytes_again[byte - 0x80];
        bytes[size++] = again.byte;
        by_bytes = by_bytes && again.own;
        no_letter();
    }
};

// Converts the line from `start`, whose first byte that is not plain ASCII is `first`: code
// page 437, tabs expanded, controls blanked. A gathered line ends at the first stop byte, which
// follows it. A line still in the block ends at its LF, or at a CR with a byte after it in the
// block; one that the block does not hold whole and plain (a NUL or 1A in it, or the block's
// end before its end) gives no end, and is left to the general path.
//
// The line is copied into `out` only from its first change on; one that needs none (code page
// 437 bytes without tabs or controls) is handed out where it lies. In the automatic encoding
// the line is taken as UTF-8 until a byte shows it is not; then it is taken again as code page
// 437, from where the two readings part.
//
// Read for its characters, the line stays UTF-8: its characters as they are (C1 controls a
// "?"), code page 437 bytes as their characters, and tabs reach stops counted in cells. Asked
// for (cp437_lines), it is also written in code page 437 into reader.cp437 from its first
// character beyond ASCII on. Its cells are counted as its tab stops need them. Form feeds,
// escapes and overstrikes, which take bytes away from between characters, leave both unknown.
template <bool gathered>
converted convert(text_reader& reader, const unsigned char* start, const unsigned char* first,
                  std::size_t most, bool whole_line = true) {
    const text_encoding encoding = reader.options.encoding;
    const bool characters = reader.options.characters;
    // A later piece of a line that was no UTF-8 is no UTF-8 either.
    bool utf8 = encoding != text_encoding::cp437 && !(gathered && reader.line_cp437);
    // The cells the line's earlier pieces took, where the tab stops count from.
    const std::size_t before = gathered ? reader.line_column : 0;
    const auto tab_size = static_cast<std::size_t>(std::max(reader.options.tab_size, 0));
    const bool stops_by_mask = (tab_size & (tab_size - 1)) == 0;
    const unsigned char* block_end = reader.block.data + reader.block.count;

    // No byte makes more than one but a tab, so room is made again at tabs only; the copies of
    // sixteen bytes at a time may write up to fifteen past what they keep, into the tail.
    unsigned char* out = make_room(reader.out, most);
    const unsigned char* p = start;
    bool copying = false; // whether `out` holds the line so far, else the line is unchanged
    std::size_t n = 0;    // the bytes in `out`, once copying
    const auto copy_from_here = [&] {
        if (copying) return;
        n = static_cast<std::size_t>(p - start);
        copy_run(out, start, n);
        copying = true;
    };
    bool ascii = true;       // whether no byte beyond ASCII has been taken so far
    bool cells_known = true; // whether no bytes went from between characters
    bool decoded = false;    // whether a character of UTF-8 has been taken so far
    // The code page 437 line, begun at the first character beyond ASCII with the line so far.
    const bool cp437_asked = characters && reader.options.cp437_lines && whole_line;
    bool cp437_possible = cp437_asked;
    bool cp437_begun = false;
    cp437_maker cp;
    const auto begin_cp437 = [&] {
        if (cp437_begun || !cp437_possible) return;
        const std::size_t so_far = copying ? n : static_cast<std::size_t>(p - start);
        reader.cp437.size = 0;
        // Room for the line so far and a byte for each byte still to come, as `out` has.
        cp = {make_room(reader.cp437, so_far + most - static_cast<std::size_t>(p - start))};
        cp.plain(copying ? out : start, so_far);
        cp437_begun = true;
    };
    const auto give_up_cp437 = [&] { cp437_possible = cp437_begun = false; };
    const auto take_away = [&] {
        cells_known = false;
        give_up_cp437();
    };
    // The line's cells less its bytes so far, where a character's bytes are not its cells.
    std::ptrdiff_t extra = 0;
    bool open_flag = false; // whether the character before began a flag
    // Where the text after the last kept form feed starts, in bytes and in columns.
    std::size_t segment_bytes = 0;
    std::ptrdiff_t segment_column = 0;
    bool after_feed = false;
    const std::uint64_t feeds_before = reader.form_feeds; // kept before this line
    // The tabs at p, as blanks up to their stop.
    const auto expand_tabs = [&] {
        copy_from_here();
        // A run of tabs is taken at once, as indentation mostly is: each after the first
        // adds a whole stop. Stops are nearly always a power of two apart, which spares a
        // division.
        const std::size_t tabs = tab_run(p);
        p += tabs;
        const auto column =
            (after_feed ? 0 : before) +
            static_cast<std::size_t>(static_cast<std::ptrdiff_t>(n) + extra - segment_column);
        const std::size_t blanks =
            tab_size * tabs - (stops_by_mask ? column & (tab_size - 1) : column % tab_size);
        reader.out.size = n;
        out = make_room(reader.out, n + blanks + most - static_cast<std::size_t>(p - start));
        for (std::size_t i = 0; i < blanks; i += 32) std::memset(out + n + i, ' ', 32);
        n += blanks;
        if (cp437_begun) {
            reader.cp437.size = cp.size;
            cp.bytes = make_room(reader.cp437,
                                 cp.size + blanks + most - static_cast<std::size_t>(p - start));
            for (std::size_t i = 0; i < blanks; i += 32)
                std::memset(cp.bytes + cp.size + i, ' ', 32);
            cp.size += blanks;
            cp.letter = cp.shown = ' ';
            cp.marks = 0;
        }
    };
    // A character beyond ASCII right after another, as in most scripts but Latin, is taken with
    // no scan for the next.
    const auto next_special = [&] {
        if (!utf8 && !characters) return text_bytes::find_control(p);
        return *p >= 0x80 ? p : text_bytes::find_special(p);
    };
    for (const unsigned char* run_end = first;; run_end = next_special()) {
        const auto run = static_cast<std::size_t>(run_end - p);
        if (run != 0) {
            if (copying) {
                copy_run(out + n, p, run);
                n += run;
            }
            if (cp437_begun) cp.plain(p, run);
            open_flag = false;
        }
        p = run_end;
        const unsigned char byte = *p;
        if (byte < 0x20 || byte == DEL) {
            open_flag = false;
            // Tabs first: they are the most common control by far.
            if (byte == TAB && tab_size != 0) {
                expand_tabs();
                continue;
            }
            // A 1A is a control like the others here.
            if (byte < EOF_MARK && is_stop(byte)) {
                if constexpr (!gathered) {
                    if (byte != LF && (byte != CR || p + 1 == block_end || p[1] == NUL)) return {};
                    // A line longer than a piece is read in pieces wherever it lies.
                    if (static_cast<std::size_t>(p - start) > piece_bytes) return {};
                }
                break;
            }
            if (byte == TAB && tab_size == 0) {
                if (copying) out[n++] = TAB;
                if (cp437_begun) cp.plain(TAB);
                ++p;
                continue;
            }
            if (byte == FORM_FEED && reader.options.form_feeds) {
                // The line is split at its form feeds, and its parts are taken by cells.
                take_away();
                copy_from_here();
                out[n++] = FORM_FEED;
                ++p;
                ++reader.form_feeds;
                segment_bytes = n;
                segment_column = static_cast<std::ptrdiff_t>(n) + extra;
                after_feed = true;
                continue;
            }
            if (byte == ESC) {
                if (const std::size_t length = escape_length(p); length != 0) {
                    copy_from_here();
                    take_away();
                    p += length;
                    continue;
                }
            }
            copy_from_here();
            if (byte == BS) {
                // An overstrike as nroff writes one: the character after the backspace takes
                // the place of the one before it, but an underline gives way to a letter on
                // either side. A backspace with nothing before it, or before no character, goes.
                take_away();
                ++p;
                if (n == segment_bytes || *p == '_') {
                    p += n != segment_bytes ? 1 : 0;
                    continue;
                }
                if (*p >= 0x20 && *p != DEL) {
                    if (!characters) {
                        --n;
                        continue;
                    }
                    // In UTF-8 the character before goes whole, and its cells with it.
                    std::size_t at = n - 1;
                    while (at > segment_bytes && (out[at] & 0xC0) == 0x80) --at;
                    bool flag = false;
                    const cell_step gone = step_cells(out + at, out + n, flag);
                    extra -= gone.cells - gone.length;
                    n = at;
                }
                continue;
            }
            ++p;
            out[n++] = ' ';
            if (cp437_begun) cp.plain(' ');
            continue;
        }
        ascii = false;
        if (!utf8) {
            if (characters) {
                begin_cp437();
                if (cp437_begun) cp.high_byte(byte);
                // The byte's character takes two or three bytes for its one cell.
                copy_from_here();
                reader.out.size = n;
                out = make_room(reader.out, n + 3 + most - static_cast<std::size_t>(p - start));
                const cp437::utf8_glyph& glyph = cp437::high_glyphs[byte - 0x80];
                std::memcpy(out + n, glyph.bytes, 3);
                n += glyph.size;
                extra += 1 - static_cast<std::ptrdiff_t>(glyph.size);
            } else if (copying) {
                out[n++] = byte;
            }
            ++p;
            continue;
        }
        char32_t base = 0;
        // Most bytes that start no character are seen by their value alone.
        const int length = byte < 0xC2 ? 0 : decode_utf8(p, base);
        if (length == 0) {
            if (encoding == text_encoding::automatic) {
                utf8 = false;
                reader.line_cp437 = true;
                if (decoded) {
                    p = start;
                    copying = false;
                    extra = 0;
                    open_flag = false;
                    // The form feeds are met again.
                    reader.form_feeds = feeds_before;
                    segment_bytes = 0;
                    segment_column = 0;
                    after_feed = false;
                    cells_known = true;
                    give_up_cp437();
                    cp437_possible = cp437_asked;
                }
                continue;
            }
            begin_cp437();
            if (cp437_begun) cp.plain('?');
            copy_from_here();
            out[n++] = '?';
            ++p;
            open_flag = false;
            continue;
        }
        decoded = true;
        if (characters) {
            begin_cp437();
            if (base < 0xA0) { // a C1 control, which no picture shows as itself
                copy_from_here();
                out[n++] = '?';
                if (cp437_begun) cp.plain('?');
                open_flag = false;
            } else if (base == 0x2026 && reader.options.dotted_ellipsis) {
                copy_from_here();
                out[n] = out[n + 1] = out[n + 2] = '.';
                n += 3;
                if (cp437_begun) cp.plain(out + n - 3, 3);
            } else {
                // A keycap's U+FE0F widens the digit before it: its second cell a "?".
                if (base == cells::emoji_variation && run != 0 && is_keycap_base(p[-1])) {
                    ++extra;
                    if (cp437_begun) {
                        cp.plain('?');
                        cp.no_letter();
                        cp.by_bytes = false;
                    }
                }
                const unsigned char* after = p + length;
                const int cells = cells_among(base, after, after + 3, open_flag);
                extra += cells - length;
                if (cp437_begun) cp.character(base, cells);
                if (copying) {
                    std::memcpy(out + n, p, 4);
                    n += static_cast<std::size_t>(length);
                }
            }
            p += length;
            continue;
        }
        copy_from_here();
        p += length;
        std::uint8_t entry = cp437::entry(base);
        if (entry == cp437::mark) {
            // Marks after a letter of the run just copied go with that letter; a mark with no
            // character before it has nothing to go with. After a digit, # or *, U+FE0F makes
            // the emoji of a keycap: its second cell.
            const marks_after marks = take_marks(p);
            if (marks.count == 0 && run != 0)
                if (const std::uint8_t composed = composed_byte(out[n - 1], base);
                    composed != cp437::unknown)
                    out[n - 1] = composed;
            if (run != 0 && is_keycap_base(out[n - 1]) &&
                (base == cells::emoji_variation || marks.emoji_variation))
                out[n++] = '?';
            continue;
        }
        // The character takes the combining marks that follow it.
        const marks_after marks = take_marks(p);
        if (marks.count == 1)
            if (const std::uint8_t composed = composed_byte(base, marks.first);
                composed != cp437::unknown)
                entry = composed;
        if (entry == cp437::unknown) {
            for (int cell = unknown_cells(base, marks.emoji_variation, open_flag); cell > 0; --cell)
                out[n++] = '?';
            continue;
        }
        open_flag = false;
        n = put_entry(out, n, entry);
    }
    const std::string_view line = copying ? std::string_view(reinterpret_cast<const char*>(out), n)
                                          : std::string_view(reinterpret_cast<const char*>(start),
                                                             static_cast<std::size_t>(p - start));
    if (copying) {
        reader.out.size = n;
        define_tail(reader.out, n);
    }
    if (cp437_begun) define_tail(reader.cp437, cp.size);
    const std::size_t cells =
        cells_known && characters
            ? static_cast<std::size_t>(static_cast<std::ptrdiff_t>(line.size()) + extra)
            : unknown_line_cells;
    return {p, line, extra, ascii, cells, cp437_begun ? cp.size : no_cp437, cp.by_bytes};
}

} // namespace

cp437_text cp437_of_characters(std::string_view text, char* out, cp437_wanted wanted) {
    if (text.empty()) return {0, true}; // an empty view may have no bytes at all
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* const end = p + text.size();
    // Most cuts are ASCII, which code page 437 has as it is.
    if (all_ascii(p, text.size())) {
        std::memcpy(out, p, text.size());
        return {text.size(), true};
    }
    std::size_t n = 0;
    bool byte_a_character = true;
    const bool give_up = wanted == cp437_wanted::byte_a_character;
    bool open_flag = false;
    char32_t letter = 0;          // the character before, when a mark may compose with it
    std::uint8_t letter_byte = 0; // its byte as written
    int marks = 0;                // the marks after it so far
    while (p != end) {
        // A run of ASCII is itself, but for its last byte, which a keycap's U+FE0F may follow.
        if (*p < 0x80) {
            const std::size_t run = ascii_prefix(p, static_cast<std::size_t>(end - p));
            if (run > 1) {
                std::memcpy(out + n, p, run - 1);
                n += run - 1;
                p += run - 1;
            }
        }
        char32_t code_point = *p;
        int cells = 1;
        if (*p < 0x80) {
            // A keycap's U+FE0F makes its digit two cells.
            if (is_keycap_base(*p) && emoji_variation_at(p + 1, end)) cells = 2;
            ++p;
            open_flag = false;
        } else {
            const int length = decode_utf8(p, code_point);
            if (length != 0) {
                p += length;
                cells = cells_among(code_point, p, end, open_flag);
            } else { // no character, which the reader never gives: an unknown one
                code_point = 0xFFFD;
                ++p;
                open_flag = false;
            }
        }
        const std::uint8_t entry =
            code_point < 0x80 ? static_cast<std::uint8_t>(code_point) : cp437::entry(code_point);
        // A no-break space is a blank in code page 437, where no break may go.
        if (cells != 1 || (code_point >= 0x80 && entry == ' ')) {
            if (give_up) return {0, false};
            byte_a_character = false;
        }
        if (cells == 0) {
            // A letter with one mark is the letter's composed byte where there is one; with more
            // marks, the letter alone. Other characters of no cell leave no trace.
            if (entry != cp437::mark || letter == 0) continue;
            if (++marks == 1) {
                const std::uint8_t composed = composed_byte(letter, code_point);
                if (composed != cp437::unknown) out[n - 1] = static_cast<char>(composed);
            } else {
                out[n - 1] = static_cast<char>(letter_byte);
            }
            continue;
        }
        const bool known =
            entry != cp437::unknown && entry != cp437::mark && entry != cp437::ellipsis;
        out[n++] = known ? static_cast<char>(entry) : entry == cp437::ellipsis ? '.' : '?';
        for (int more = cells; more > 1; --more) out[n++] = '?';
        letter = cells == 1 && known ? code_point : 0;
        letter_byte = known ? entry : 0;
        marks = 0;
    }
    return {n, byte_a_character};
}

text_reader open_text(const file_system& files, file_handle file, text_options options,
                      std::size_t block_size) {
    text_reader reader;
    reader.options = options;
    // Room for the end marks held back in front of a whole read.
    reader.read_size = std::max<std::size_t>(block_size, 1);
    make_read_block(reader.block, reader.read_size + most_end_marks);
    attach_file(reader.block, files, file);
    return reader;
}

bool text_at_end_slow_path(text_reader& reader) {
    if (!reader.started) take_byte_order_mark(reader);
    if (reader.carried != 0 || reader.goes_on) return false;
    if (!reader.block.more_data) return true;
    skip_nul_run(reader);
    return !byte_ready(reader);
}

std::string_view read_text_line_slow_path(text_reader& reader) {
    if (text_at_end_slow_path(reader)) raise_run_error(err::input_past_end);
    const bool line_begins = !reader.goes_on;
    if (line_begins) {
        reader.line_column = 0;
        reader.line_cp437 = false;
    }
    const raw_line line = gather(reader);
    // What is told of a line as a whole is told of a line in one piece only.
    const bool whole = line_begins && !reader.goes_on;
    reader.cp437_size = no_cp437;
    reader.cells = unknown_line_cells;
    const unsigned char* first = text_bytes::find_special(line.bytes);
    if (first == line.bytes + line.size) {
        reader.ascii = whole;
        if (whole) reader.cells = line.size;
        reader.line_column += line.size;
        return {reinterpret_cast<const char*>(line.bytes), line.size};
    }
    const converted text = convert<true>(reader, line.bytes, first, line.size, whole);
    reader.ascii = whole && text.ascii;
    if (whole) {
        reader.cells = text.cells;
        reader.cp437_size = text.cp437_size;
        reader.cp437_by_bytes = text.cp437_by_bytes;
    }
    reader.line_column +=
        static_cast<std::size_t>(static_cast<std::ptrdiff_t>(text.line.size()) + text.extra);
    return text.line;
}

namespace {

// Copies the bytes from p on up to the first that find_special stops at, and gives where that
// is: one pass, sixteen bytes at a step, which may write up to fifteen past what it keeps.
const unsigned char* copy_to_special(unsigned char* out, const unsigned char* p) {
#if defined(FANFOLDR_SSE2)
    const __m128i space = _mm_set1_epi8(0x20);
    const __m128i del = _mm_set1_epi8(0x7F);
    for (;; p += 16, out += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
        const int special = _mm_movemask_epi8(
            _mm_or_si128(_mm_cmplt_epi8(bytes, space), _mm_cmpeq_epi8(bytes, del)));
        if (special != 0) return p + std::countr_zero(static_cast<unsigned>(special));
    }
#else
    const unsigned char* end = text_bytes::find_special(p);
    copy_run(out, p, static_cast<std::size_t>(end - p));
    return end;
#endif
}

// A line of ASCII whose only controls are tabs, as listings and source code mostly are, read in
// one pass: its tabs reach their stops from the line's start, as convert's do. Any other byte
// that needs converting, or an end convert would not take, gives no end, for convert to read
// the line.
converted expand_ascii_tabs(text_reader& reader, const unsigned char* start,
                            const unsigned char* first, std::size_t most) {
    const auto tab_size = static_cast<std::size_t>(reader.options.tab_size);
    std::size_t n = static_cast<std::size_t>(first - start);
    unsigned char* out = make_room(reader.out, most);
    copy_run(out, start, n);
    const unsigned char* p = first;
    while (*p == TAB) {
        const std::size_t tabs = tab_run(p);
        p += tabs;
        const std::size_t blanks = tab_size * tabs - n % tab_size;
        reader.out.size = n;
        out = make_room(reader.out, n + blanks + most - static_cast<std::size_t>(p - start));
        for (std::size_t i = 0; i < blanks; i += 32) std::memset(out + n + i, ' ', 32);
        n += blanks;
        const unsigned char* run_end = copy_to_special(out + n, p);
        n += static_cast<std::size_t>(run_end - p);
        p = run_end;
    }
    const unsigned char* block_end = reader.block.data + reader.block.count;
    if (*p != LF && (*p != CR || p + 1 == block_end || p[1] == NUL)) return {};
    if (static_cast<std::size_t>(p - start) > piece_bytes) return {};
    reader.out.size = n;
    define_tail(reader.out, n);
    converted line;
    line.end = p;
    line.line = std::string_view(reinterpret_cast<const char*>(out), n);
    line.cells = reader.options.characters ? n : unknown_line_cells;
    line.cp437_by_bytes = true; // as convert tells of a line with no character beyond ASCII
    return line;
}

} // namespace

std::string_view read_converted_line(text_reader& reader, const unsigned char* first) {
    read_block& in = reader.block;
    const unsigned char* start = in.data + in.position;
    const std::uint64_t form_feeds = reader.form_feeds;
    converted line;
    // Tried after a line of ASCII only: in a text beyond ASCII, a line with tabs mostly has
    // characters to convert too, and would be read twice.
    if (*first == TAB && reader.options.tab_size > 0 && reader.ascii)
        line = expand_ascii_tabs(reader, start, first, in.count - in.position);
    if (line.end == nullptr) line = convert<false>(reader, start, first, in.count - in.position);
    if (line.end == nullptr) {
        // The longer way reads the line again, and meets its form feeds again.
        reader.form_feeds = form_feeds;
        return read_text_line_slow_path(reader);
    }
    reader.ascii = line.ascii;
    reader.cells = line.cells;
    reader.cp437_size = line.cp437_size;
    reader.cp437_by_bytes = line.cp437_by_bytes;
    const auto next = static_cast<std::size_t>(line.end - in.data) + 1;
    in.position = next + (*line.end == CR && in.data[next] == LF ? 1 : 0);
    return line.line;
}

std::string cp437_title(std::string_view utf8) {
    std::string title;
    // The terminated copy stops the decoder at its end.
    const std::string text(utf8);
    const auto* p = reinterpret_cast<const unsigned char*>(text.c_str());
    unsigned char character[3];
    for (std::size_t i = 0; i < text.size();) {
        char32_t code = p[i];
        const int length = p[i] < 0x80 ? 1 : decode_utf8(p + i, code);
        i += length == 0 ? 1 : static_cast<std::size_t>(length);
        const std::uint8_t entry = length == 0   ? cp437::unknown
                                   : code < 0x80 ? static_cast<std::uint8_t>(code)
                                                 : cp437::entry(code);
        if (entry == cp437::mark) continue;
        const std::size_t n = put_entry(character, 0, entry);
        for (std::size_t k = 0; k < n; ++k)
            title +=
                character[k] < 0x20 || character[k] == DEL ? '?' : static_cast<char>(character[k]);
    }
    return title;
}

} // namespace fanfoldr
