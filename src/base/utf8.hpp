// The one reading of UTF-8: shortest forms only, no surrogates, nothing past U+10FFFF.
#pragma once

namespace fanfoldr {

constexpr bool is_utf8_continuation(unsigned char byte, unsigned char low = 0x80,
                                    unsigned char high = 0xBF) noexcept {
    return byte >= low && byte <= high;
}

// The character whose UTF-8 starts at p, a byte of 80 hex or more, and its length; 0 when the
// byte starts no valid character. A byte below 80 hex must follow the text (a line's stop byte,
// a string's terminating NUL), so no check of its end is needed: no continuation byte is below
// 80 hex.
constexpr int decode_utf8(const unsigned char* p, char32_t& code_point) noexcept {
    const unsigned char lead = p[0];
    if (lead < 0xC2) return 0;
    if (lead < 0xE0) {
        if (!is_utf8_continuation(p[1])) return 0;
        code_point = char32_t(lead & 0x1F) << 6 | (p[1] & 0x3F);
        return 2;
    }
    if (lead < 0xF0) {
        if (!is_utf8_continuation(p[1], lead == 0xE0 ? 0xA0 : 0x80, lead == 0xED ? 0x9F : 0xBF) ||
            !is_utf8_continuation(p[2]))
            return 0;
        code_point = char32_t(lead & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
        return 3;
    }
    if (lead < 0xF5) {
        if (!is_utf8_continuation(p[1], lead == 0xF0 ? 0x90 : 0x80, lead == 0xF4 ? 0x8F : 0xBF) ||
            !is_utf8_continuation(p[2]) || !is_utf8_continuation(p[3]))
            return 0;
        code_point = char32_t(lead & 0x07) << 18 | char32_t(p[1] & 0x3F) << 12 |
                     char32_t(p[2] & 0x3F) << 6 | (p[3] & 0x3F);
        return 4;
    }
    return 0;
}

} // namespace fanfoldr
