#include "text/text_reader.hpp"

#include "base/run_error.hpp"
#include "text/cp437_table.hpp"

#include <algorithm>
#include <cstring>
#include <new>

namespace fanfoldr {

namespace {

using namespace source_bytes;

constexpr unsigned char TAB = 0x09;
constexpr unsigned char DEL = 0x7F;

// The bytes read start at a 64-byte boundary, as the source reader's do.
constexpr std::size_t data_alignment = 64;
// How far past the end of what it looks at a scan may read, in whole words.
constexpr std::size_t scan_overread = 64;
// After the data or a held line: a NUL that stops every scan, and the bytes a scan or a
// caller may read beyond it.
constexpr std::size_t tail_bytes = 1 + std::max(scan_overread, line_read_slack);

// Room for `size` bytes and the tail after them. The bytes already held stay; new room is
// zeroed, so a caller's copy past a line's end never reads undefined bytes.
unsigned char* make_room(line_bytes& line, std::size_t size) {
    if (size + tail_bytes > line.capacity) {
        try {
            const std::size_t capacity = std::max(size + tail_bytes, 2 * line.capacity);
            std::unique_ptr<unsigned char[]> bytes(new unsigned char[capacity]());
            if (line.size != 0) std::memcpy(bytes.get(), line.bytes.get(), line.size);
            line.bytes = std::move(bytes);
            line.capacity = capacity;
        } catch (const std::bad_alloc&) {
            raise_run_error(err::out_of_memory);
        }
    }
    return line.bytes.get();
}

void append(line_bytes& line, const unsigned char* bytes, std::size_t size) {
    if (size > SIZE_MAX / 2 - line.size) raise_run_error(err::out_of_memory);
    unsigned char* start = make_room(line, line.size + size);
    if (size != 0) std::memcpy(start + line.size, bytes, size);
    line.size += size;
}

std::size_t block_room(const text_reader& reader) {
    return reader.block.size() - data_alignment - tail_bytes;
}

bool refill(text_reader& reader) {
    if (!reader.more_data) return false;
    const std::size_t n =
        reader.files->read(reader.file, reinterpret_cast<char*>(reader.data), block_room(reader));
    if (n == 0) {
        reader.more_data = false;
        return false;
    }
    reader.count = n;
    reader.position = 0;
    reader.data[n] = NUL;
    return true;
}

// A byte-order mark is skipped only as the file's first three bytes. When the first bytes
// only begin one, they are the first line's start, kept aside since they may lie in blocks
// already gone.
void start(text_reader& reader) {
    reader.started = true;
    if (reader.options.encoding == text_encoding::cp437) return;
    static constexpr unsigned char bom[] = {0xEF, 0xBB, 0xBF};
    std::size_t matched = 0;
    while (matched < sizeof bom) {
        if (reader.position == reader.count && !refill(reader)) break;
        if (reader.data[reader.position] != bom[matched]) break;
        ++reader.position;
        ++matched;
    }
    if (matched != 0 && matched != sizeof bom) {
        append(reader.raw, bom, matched);
        reader.carried = matched;
    }
}

struct raw_line {
    const unsigned char* bytes;
    std::size_t size;
};

// The held line, with a NUL after it like every line in the block has a stop byte after it:
// the scans and the decoder stop there without counting.
raw_line held(line_bytes& line) {
    unsigned char* bytes = make_room(line, line.size);
    bytes[line.size] = NUL;
    return {bytes, line.size};
}

// The bytes of the next line without its end and with NULs closed up: where they lie in the
// block when they are together there, else gathered into `raw`.
raw_line gather(text_reader& reader) {
    line_bytes& raw = reader.raw;
    raw.size = reader.carried;
    reader.carried = 0;
    const auto finish = [&](const unsigned char* at, std::size_t size) -> raw_line {
        if (raw.size == 0) return {at, size};
        append(raw, at, size);
        return held(raw);
    };
    for (;;) {
        if (reader.position == reader.count && !refill(reader)) return held(raw);
        const unsigned char* at = reader.data + reader.position;
        const unsigned char* stop = find_stop(at);
        const auto size = static_cast<std::size_t>(stop - at);
        reader.position = static_cast<std::size_t>(stop - reader.data);
        if (reader.position == reader.count) {
            append(raw, at, size);
            continue;
        }
        ++reader.position;
        switch (*stop) {
        case NUL:
            append(raw, at, size);
            continue;
        case EOF_MARK:
            reader.more_data = false;
            return finish(at, size);
        case CR:
            if (reader.position == reader.count) {
                // The LF that may follow is in the next block, which takes this one's place.
                append(raw, at, size);
                if (refill(reader) && reader.data[0] == LF) reader.position = 1;
                return held(raw);
            }
            if (reader.data[reader.position] == LF) ++reader.position;
            return finish(at, size);
        default: // LF
            return finish(at, size);
        }
    }
}

bool is_continuation(unsigned char byte, unsigned char low = 0x80, unsigned char high = 0xBF) {
    return byte >= low && byte <= high;
}

// The character whose UTF-8 starts at p, a byte of 80 hex or more, and its length; 0 when the
// byte starts no valid character. A stop byte follows every line, so no check of its end is
// needed: no continuation byte is below 80 hex.
int decode(const unsigned char* p, char32_t& code_point) {
    const unsigned char lead = p[0];
    if (lead < 0xC2) return 0;
    if (lead < 0xE0) {
        if (!is_continuation(p[1])) return 0;
        code_point = char32_t(lead & 0x1F) << 6 | (p[1] & 0x3F);
        return 2;
    }
    if (lead < 0xF0) {
        if (!is_continuation(p[1], lead == 0xE0 ? 0xA0 : 0x80, lead == 0xED ? 0x9F : 0xBF) ||
            !is_continuation(p[2]))
            return 0;
        code_point = char32_t(lead & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
        return 3;
    }
    if (lead < 0xF5) {
        if (!is_continuation(p[1], lead == 0xF0 ? 0x90 : 0x80, lead == 0xF4 ? 0x8F : 0xBF) ||
            !is_continuation(p[2]) || !is_continuation(p[3]))
            return 0;
        code_point = char32_t(lead & 0x07) << 18 | char32_t(p[1] & 0x3F) << 12 |
                     char32_t(p[2] & 0x3F) << 6 | (p[3] & 0x3F);
        return 4;
    }
    return 0;
}

bool is_utf8(const unsigned char* p, const unsigned char* end) {
    while (p < end) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        char32_t code_point;
        const int length = decode(p, code_point);
        if (length == 0) return false;
        p += length;
    }
    return true;
}

std::uint8_t composed_byte(char32_t base, char32_t mark) {
    for (std::size_t i = 0; i < cp437::composed_count; ++i)
        if (cp437::composed[i].base == base && cp437::composed[i].mark == mark)
            return cp437::composed[i].byte;
    return cp437::unknown;
}

// Writes the character of a table entry; `out` has room.
std::size_t put(unsigned char* out, std::size_t n, std::uint8_t entry) {
    switch (entry) {
    case cp437::unknown:
        out[n] = '?';
        return n + 1;
    case cp437::ellipsis:
        std::memcpy(out + n, "...", 3);
        return n + 3;
    default:
        out[n] = entry;
        return n + 1;
    }
}

// The line in code page 437, with tabs expanded and controls blanked.
std::string_view convert(text_reader& reader, raw_line line) {
    const unsigned char* p = text_bytes::find_special(line.bytes);
    const unsigned char* end = line.bytes + line.size;
    if (p >= end) return {reinterpret_cast<const char*>(line.bytes), line.size};
    const text_encoding encoding = reader.options.encoding;
    const bool utf8 = encoding == text_encoding::utf8 ||
                      (encoding == text_encoding::automatic && is_utf8(p, end));
    const int tab_size = reader.options.tab_size;
    // The letter before the first UTF-8 may take the marks that follow it.
    if (utf8 && p != line.bytes && *p >= 0x80) --p;

    // Each byte makes at most one byte of the line, but a tab, so room is made at tabs only.
    unsigned char* out = make_room(reader.out, line.size);
    auto n = static_cast<std::size_t>(p - line.bytes);
    std::memcpy(out, line.bytes, n);
    while (p < end) {
        const unsigned char byte = *p;
        if (byte < 0x20 || byte == DEL) {
            ++p;
            if (byte != TAB) {
                out[n++] = ' ';
            } else if (tab_size <= 0) {
                out[n++] = TAB;
            } else {
                const std::size_t blanks =
                    static_cast<std::size_t>(tab_size) - n % static_cast<std::size_t>(tab_size);
                reader.out.size = n;
                out = make_room(reader.out, n + blanks + static_cast<std::size_t>(end - p));
                std::memset(out + n, ' ', blanks);
                n += blanks;
            }
            continue;
        }
        if (!utf8) {
            out[n++] = byte;
            ++p;
            continue;
        }
        char32_t base = byte;
        std::uint8_t entry = byte;
        if (byte < 0x80) {
            ++p;
            if (*p < 0x80) {
                out[n++] = byte;
                continue;
            }
        } else {
            const int length = decode(p, base);
            if (length == 0) {
                out[n++] = '?';
                ++p;
                continue;
            }
            p += length;
            entry = cp437::entry(base);
            // A mark with no character before it has nothing to go with.
            if (entry == cp437::mark) continue;
        }
        // The character takes the combining marks that follow it.
        char32_t first_mark = 0;
        int marks = 0;
        for (char32_t code_point; *p >= 0x80; ++marks) {
            const int length = decode(p, code_point);
            if (length == 0 || cp437::entry(code_point) != cp437::mark) break;
            if (marks == 0) first_mark = code_point;
            p += length;
        }
        if (marks == 1) {
            if (const std::uint8_t composed = composed_byte(base, first_mark);
                composed != cp437::unknown)
                entry = composed;
        }
        n = put(out, n, entry);
    }
    reader.out.size = n;
    return {reinterpret_cast<const char*>(out), n};
}

} // namespace

text_reader open_text(const file_system& files, file_handle file, text_options options,
                      std::size_t block_size) {
    text_reader reader;
    reader.files = &files;
    reader.file = file;
    reader.options = options;
    try {
        reader.block.assign(data_alignment + std::max<std::size_t>(block_size, 1) + tail_bytes, 0);
    } catch (const std::bad_alloc&) {
        raise_run_error(err::out_of_memory);
    }
    const auto address = reinterpret_cast<std::uintptr_t>(reader.block.data());
    reader.data = reader.block.data() + (-address & (data_alignment - 1));
    return reader;
}

bool text_at_end_in_steps(text_reader& reader) {
    if (!reader.started) start(reader);
    if (reader.carried != 0) return false;
    if (!reader.more_data) return true;
    for (;;) {
        if (reader.position == reader.count && !refill(reader)) return true;
        while (reader.position != reader.count && reader.data[reader.position] == NUL)
            ++reader.position;
        if (reader.position == reader.count) continue;
        if (reader.data[reader.position] == EOF_MARK) {
            reader.more_data = false;
            return true;
        }
        return false;
    }
}

std::string_view read_text_line_in_steps(text_reader& reader) {
    if (text_at_end_in_steps(reader)) raise_run_error(err::input_past_end);
    return convert(reader, gather(reader));
}

} // namespace fanfoldr
