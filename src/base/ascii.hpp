// The one case rule of names and words: ASCII letters only, so bytes 80 to FF stay distinct
// characters, as typed.
#pragma once

#include <algorithm>
#include <string_view>

namespace fanfoldr {

constexpr char ascii_upper(char c) noexcept {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr bool same_name_ignoring_case(std::string_view a, std::string_view b) noexcept {
    return std::ranges::equal(a, b,
                              [](char x, char y) { return ascii_upper(x) == ascii_upper(y); });
}

} // namespace fanfoldr
