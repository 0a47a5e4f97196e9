// The sizes of the two pictures, as the tests expect them: the colour picture's prologue and top
// edge, then a line for each source line; the plain picture's top edge, then the same lines.
#pragma once

#include <cstddef>

namespace fanfoldr::testing {

struct picture_sizes {
    std::size_t ans;
    std::size_t asc;
};

// A run that stopped after `lines` source lines, before the bottom edge.
constexpr picture_sizes stopped_after(std::size_t lines) {
    return {110 + 109 * lines, 81 * (lines + 1)};
}

// A source of `lines` lines, converted to the end: the bottom edge is one line more.
constexpr picture_sizes converted(std::size_t lines) {
    return stopped_after(lines + 1);
}

// The smallest source of the tests, "Hello" and "World": pictures of 437 and 324 bytes.
inline constexpr picture_sizes hello_pictures = converted(2);

// The option command line's colour picture has no prologue line: 17 bytes fewer.
constexpr picture_sizes without_prologue(picture_sizes sizes) {
    return {sizes.ans - 17, sizes.asc};
}
inline constexpr picture_sizes hello_option_pictures = without_prologue(hello_pictures);

} // namespace fanfoldr::testing
