/*
 * Tells whether a name can be shown raw and, if not, builds its quoted form. Both public functions
 * step through the name by printable_length, where 0 marks a single byte to escape, so they agree
 * on which names change. The writing loop switches between plain and escaping quotes as the bytes
 * demand.
 */
#include "base/quoting.hpp"

#include "base/utf8.hpp"

#include <cstddef>

namespace fanfoldr {

namespace {

// The length of the printable character at p (at most left bytes there), or 0 for a byte to
// escape.
std::size_t printable_length(const unsigned char* p, std::size_t left) noexcept {
    if (p[0] < 0x80) return p[0] >= 0x20 && p[0] != 0x7F ? 1 : 0;
    // The decoder reads up to four bytes: a name cut short is copied out first.
    unsigned char bytes[5] = {};
    // The zeros left after a short name are no continuation bytes, so a sequence cut off by the
    // name's end decodes to 0.
    for (std::size_t i = 0; i < 4 && i < left; ++i) bytes[i] = p[i];
    char32_t code = 0;
    const int length = decode_utf8(bytes, code);
    if (length == 0 || (code >= 0x80 && code <= 0x9F)) return 0;
    return static_cast<std::size_t>(length);
}

void add_escape(std::string& out, unsigned char byte) {
    constexpr std::string_view letters = "abtnvfr"; // 07 to 0D
    out += '\\';
    if (byte >= 0x07 && byte <= 0x0D) {
        out += letters[byte - 0x07];
        return;
    }
    // Three octal digits, padded with zeros: 1B gives \033.
    out += static_cast<char>('0' + (byte >> 6));
    out += static_cast<char>('0' + ((byte >> 3) & 7));
    out += static_cast<char>('0' + (byte & 7));
}

} // namespace

bool needs_quoting(std::string_view name) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(name.data());
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t length = printable_length(p + i, name.size() - i);
        if (length == 0) return true;
        i += length;
    }
    return false;
}

std::string quoted_name(std::string_view name) {
    if (!needs_quoting(name)) return std::string(name);
    const auto* p = reinterpret_cast<const unsigned char*>(name.data());
    std::string out = "'";
    bool escaping = false;
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t length = printable_length(p + i, name.size() - i);
        if (length == 0) {
            // A run of escaped bytes shares one $'...' section.
            if (!escaping) out += "'$'";
            escaping = true;
            add_escape(out, p[i++]);
            continue;
        }
        if (escaping) out += "''";
        escaping = false;
        // A quote cannot stand inside single quotes: close them, add \', reopen.
        if (name[i] == '\'')
            out += "'\\''";
        else
            out.append(name.substr(i, length));
        i += length;
    }
    out += '\'';
    return out;
}

} // namespace fanfoldr
