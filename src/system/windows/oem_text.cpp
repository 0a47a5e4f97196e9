#include "system/windows/oem_text.hpp"

#include "screen/cp437.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace fanfoldr {

namespace {

constexpr wchar_t no_break_space = 0x00A0;

wchar_t character_of(std::uint8_t byte) {
    // 7F comes from a typed house (U+2302): it goes back as that, or the name would miss its
    // file. A DEL typed into a name cannot be told from it and goes back as the house too.
    if (byte == 0x7F) return static_cast<wchar_t>(cp437_glyph(0x7F));
    if (byte < 0x80) return static_cast<wchar_t>(byte);
    if (byte == 0xFF) return no_break_space;
    return static_cast<wchar_t>(cp437_glyph(byte));
}

// The characters of bytes 80 to FE, and the screen glyphs of the control bytes, sorted for a
// binary search: a glyph typed or pasted into a command line means its byte.
struct reverse_table {
    std::array<std::pair<wchar_t, char>, 128 + 33> entries{};
    reverse_table() {
        std::size_t n = 0;
        for (int byte = 1; byte < 0x20; ++byte)
            entries[n++] = {static_cast<wchar_t>(cp437_glyph(static_cast<std::uint8_t>(byte))),
                            static_cast<char>(byte)};
        entries[n++] = {static_cast<wchar_t>(cp437_glyph(0x7F)), '\x7F'};
        for (int byte = 0x80; byte <= 0xFF; ++byte)
            entries[n++] = {character_of(static_cast<std::uint8_t>(byte)), static_cast<char>(byte)};
        std::sort(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(n));
        used = n;
    }
    std::size_t used = 0;
};

char byte_of(wchar_t c) {
    if (c < 0x80) return static_cast<char>(c);
    static const reverse_table table;
    const auto end = table.entries.begin() + static_cast<std::ptrdiff_t>(table.used);
    const auto found =
        std::lower_bound(table.entries.begin(), end, c,
                         [](const auto& entry, wchar_t key) { return entry.first < key; });
    return found != end && found->first == c ? found->second : '?';
}

bool is_high_surrogate(wchar_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool is_low_surrogate(wchar_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

} // namespace

std::wstring utf16_from_cp437(std::string_view bytes) {
    std::wstring text;
    text.reserve(bytes.size());
    for (const char b : bytes) text.push_back(character_of(static_cast<std::uint8_t>(b)));
    return text;
}

std::string cp437_from_utf16(std::wstring_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (is_high_surrogate(text[i]) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) ++i;
        bytes.push_back(byte_of(text[i]));
    }
    return bytes;
}

std::string command_tail_from(std::wstring_view command_line) {
    std::size_t end = 0;
    for (bool quoted = false; end < command_line.size(); ++end) {
        const wchar_t c = command_line[end];
        if (c == L'"')
            quoted = !quoted;
        else if (!quoted && (c == L' ' || c == L'\t'))
            break;
    }
    return cp437_from_utf16(command_line.substr(end));
}

} // namespace fanfoldr
