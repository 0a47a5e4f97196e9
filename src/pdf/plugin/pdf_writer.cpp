/*
 * Builds a PDF in a memory buffer and hands it to a callback in blocks, remembering only where
 * each object starts. A caller starts the writer, reserves numbers, writes objects through
 * begin_object and end_object or stream_object, then finishes with the table. Offsets come from
 * position(), which adds the pending bytes to those sent, so output has to pass through `pending`
 * to be counted. begin_object packs the offsets into `offsets` and `late`, and finish_writer reads
 * both back in number order.
 */
#include "pdf_writer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace fanfoldr::pdf {

namespace {

// Handed to the sink in blocks of about this size.
constexpr std::size_t flush_size = 64 << 10;

void send(writer& out) {
    if (out.pending.empty()) return;
    if (!out.failed &&
        out.sink(out.closure, reinterpret_cast<const unsigned char*>(out.pending.data()),
                 out.pending.size()) != 0)
        out.failed = true;
    // Counted and dropped after a failure too, so positions stay consistent and the buffer does
    // not grow while the caller carries on.
    out.sent += out.pending.size();
    out.pending.clear();
}

std::uint64_t position(const writer& out) {
    return out.sent + out.pending.size();
}

} // namespace

bool start_writer(writer& out, fanfoldr_pdf_sink sink, void* closure) {
    out.sink = sink;
    out.closure = closure;
    // The fastest level: the page's text is most of the document, and it compresses well even so.
    if (deflateInit(&out.zlib, 1) != Z_OK) return false;
    out.zlib_ready = true;
    out.pending.reserve(flush_size * 2);
    // The comment of bytes above 7F tells a transfer that the file is binary.
    put(out, "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
    return true;
}

void free_writer(writer& out) {
    // The flag makes this harmless after a failed start or a second call.
    if (out.zlib_ready) deflateEnd(&out.zlib);
    out.zlib_ready = false;
}

void put(writer& out, std::string_view bytes) {
    out.pending.append(bytes);
}

void flush_some(writer& out) {
    if (out.pending.size() >= flush_size) send(out);
}

int reserve_object(writer& out) {
    return ++out.objects;
}

void begin_object(writer& out, int number) {
    const std::uint64_t offset = position(out);
    // A number at or below `listed` has to be one skipped earlier, since its entry in `late` is
    // looked up and filled in without a check.
    if (number <= out.listed) {
        const auto entry =
            std::lower_bound(out.late.begin(), out.late.end(), number,
                             [](const auto& late, int wanted) { return late.first < wanted; });
        entry->second = offset;
    } else {
        // The numbers skipped are written later, after this one.
        for (int skipped = out.listed + 1; skipped < number; ++skipped) {
            // Writing 4 straight after 1 leaves a zero byte and an entry in `late` for both 2 and
            // 3. Appending them in rising order keeps `late` sorted for the binary search above.
            out.offsets.push_back('\0');
            out.late.emplace_back(skipped, 0);
        }
        // Never 0: every object takes bytes, and the header comes before the first.
        for (std::uint64_t distance = offset - out.last_offset;; distance >>= 7) {
            // The high bit says that more groups follow: a distance of 300 is stored as AC 02.
            if (distance < 0x80) {
                out.offsets.push_back(static_cast<char>(distance));
                break;
            }
            out.offsets.push_back(static_cast<char>(0x80 | (distance & 0x7F)));
        }
        // Late objects leave this alone, because finish_writer adds up the distances without them.
        out.last_offset = offset;
        out.listed = number;
    }
    append_integer(out.pending, number);
    out.pending += " 0 obj\n";
}

void end_object(writer& out) {
    out.pending += "\nendobj\n";
    flush_some(out);
}

void stream_object(writer& out, int number, std::string_view entries, std::string_view data) {
    z_stream& z = out.zlib;
    deflateReset(&z);
    // The bound covers the whole output of one Z_FINISH call, so a single deflate needs no loop.
    out.deflated.resize(deflateBound(&z, static_cast<uLong>(data.size())));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.deflated.data());
    z.avail_out = static_cast<uInt>(out.deflated.size());
    deflate(&z, Z_FINISH);
    const std::size_t size = out.deflated.size() - z.avail_out;
    // Begun only after compressing, because Length stands ahead of the data and has to be known by
    // then.
    begin_object(out, number);
    out.pending += "<<";
    out.pending += entries;
    out.pending += "/Filter/FlateDecode/Length ";
    append_integer(out.pending, static_cast<std::int64_t>(size));
    out.pending += ">>stream\n";
    out.pending.append(out.deflated.data(), size);
    // The line feed before endstream is not part of Length.
    out.pending += "\nendstream";
    end_object(out);
}

void finish_writer(writer& out, int root, int info) {
    // Taken before the xref keyword is appended, as startxref has to point at that keyword.
    const std::uint64_t table = position(out);
    out.pending += "xref\n0 ";
    append_integer(out.pending, out.objects + 1);
    out.pending += "\n0000000000 65535 f \n";
    std::uint64_t offset = 0;
    auto late = out.late.begin();
    std::size_t at = 0;
    for (int number = 1; number <= out.objects; ++number) {
        std::uint64_t entry_offset = 0;
        if (number <= out.listed) {
            std::uint64_t distance = 0;
            for (int shift = 0;; shift += 7) {
                const auto byte = static_cast<unsigned char>(out.offsets[at++]);
                distance |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
                if (byte < 0x80) break;
            }
            // Both lists run in number order, so each zero takes the next late entry. With objects
            // 1, 3 and 2 written at 15, 100 and 180, the bytes 0F 00 55 give 15, then 180 from
            // `late`, then 15 + 85 = 100.
            if (distance == 0) {
                entry_offset = late->second;
                ++late;
            } else {
                entry_offset = offset += distance;
            }
        }
        // One reserved and never written is free.
        char entry[24];
        std::snprintf(entry, sizeof entry,
                      entry_offset ? "%010llu 00000 n \n" : "%010llu 00001 f \n",
                      static_cast<unsigned long long>(entry_offset));
        // Readers find an entry by its number, so each must be exactly 20 bytes, its blank and
        // line feed included.
        out.pending.append(entry, 20);
        flush_some(out);
    }
    out.pending += "trailer\n<</Size ";
    append_integer(out.pending, out.objects + 1);
    out.pending += "/Root ";
    append_reference(out.pending, root);
    out.pending += "/Info ";
    append_reference(out.pending, info);
    out.pending += ">>\nstartxref\n";
    append_integer(out.pending, static_cast<std::int64_t>(table));
    out.pending += "\n%%EOF\n";
    // Sent whatever its size; flush_some would keep back a tail shorter than a block.
    send(out);
}

void append_number(std::string& to, double value) {
    const double rounded = std::round(value * 1000) / 1000;
    // Catches values that round to whole ones, so 2.9996 is written as 3 and -0.0001 as 0. The
    // limit keeps the cast within 64 bits.
    if (rounded == std::floor(rounded) && std::fabs(rounded) < 1e15) {
        append_integer(to, static_cast<std::int64_t>(rounded));
        return;
    }
    char digits[32];
    const auto end =
        std::to_chars(digits, digits + sizeof digits, rounded, std::chars_format::fixed, 3).ptr;
    std::string_view text(digits, static_cast<std::size_t>(end - digits));
    while (text.back() == '0') text.remove_suffix(1);
    to += text;
}

void append_numbers(std::string& to, std::initializer_list<double> values) {
    bool first = true;
    for (const double value : values) {
        if (!first) to += ' ';
        append_number(to, value);
        first = false;
    }
}

void append_reference(std::string& to, int number) {
    append_integer(to, number);
    to += " 0 R";
}

void append_text_string(std::string& to, std::u32string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    const auto unit = [&to](unsigned value) {
        for (int shift = 12; shift >= 0; shift -= 4) to += hex[(value >> shift) & 0xF];
    };
    to += "<FEFF";
    for (const char32_t c : text) {
        if (c < 0x10000) {
            unit(c);
        } else {
            // Beyond FFFF a character takes a surrogate pair: 1F600 less 10000 is F600, which
            // gives D83D and DE00.
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    to += '>';
}

} // namespace fanfoldr::pdf
