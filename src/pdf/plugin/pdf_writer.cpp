#include "pdf_writer.hpp"

#include <cmath>
#include <cstdio>

namespace fanfoldr::pdf {

namespace {

// Handed to the sink in blocks of about this size.
constexpr std::size_t flush_size = 256 << 10;

void send(writer& out) {
    if (out.pending.empty()) return;
    if (!out.failed &&
        out.sink(out.closure, reinterpret_cast<const unsigned char*>(out.pending.data()),
                 out.pending.size()) != 0)
        out.failed = true;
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
    out.offsets.push_back(0);
    return static_cast<int>(out.offsets.size() - 1);
}

void begin_object(writer& out, int number) {
    out.offsets[static_cast<std::size_t>(number)] = position(out);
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
    out.deflated.resize(deflateBound(&z, static_cast<uLong>(data.size())));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.deflated.data());
    z.avail_out = static_cast<uInt>(out.deflated.size());
    deflate(&z, Z_FINISH);
    const std::size_t size = out.deflated.size() - z.avail_out;
    begin_object(out, number);
    out.pending += "<<";
    out.pending += entries;
    out.pending += "/Filter/FlateDecode/Length ";
    append_integer(out.pending, static_cast<std::int64_t>(size));
    out.pending += ">>stream\n";
    out.pending.append(out.deflated.data(), size);
    out.pending += "\nendstream";
    end_object(out);
}

void finish_writer(writer& out, int root, int info) {
    const std::uint64_t table = position(out);
    out.pending += "xref\n0 ";
    append_integer(out.pending, static_cast<std::int64_t>(out.offsets.size()));
    out.pending += "\n0000000000 65535 f \n";
    for (std::size_t i = 1; i < out.offsets.size(); ++i) {
        char entry[24];
        std::snprintf(entry, sizeof entry, "%010llu 00000 n \n",
                      static_cast<unsigned long long>(out.offsets[i]));
        out.pending.append(entry, 20);
        flush_some(out);
    }
    out.pending += "trailer\n<</Size ";
    append_integer(out.pending, static_cast<std::int64_t>(out.offsets.size()));
    out.pending += "/Root ";
    append_reference(out.pending, root);
    out.pending += "/Info ";
    append_reference(out.pending, info);
    out.pending += ">>\nstartxref\n";
    append_integer(out.pending, static_cast<std::int64_t>(table));
    out.pending += "\n%%EOF\n";
    send(out);
}

void append_number(std::string& to, double value) {
    const double rounded = std::round(value * 1000) / 1000;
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
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    to += '>';
}

} // namespace fanfoldr::pdf
