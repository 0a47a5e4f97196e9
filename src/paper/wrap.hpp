// A long line laid out on the next paper lines instead of losing its end: one source line in,
// the text of each of its paper lines out. Nothing is dropped but the one blank at each break.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace fanfoldr {

// One paper line's share of the rest of a source line.
struct paper_break {
    std::size_t text = 0;  // bytes of the rest that this paper line shows
    std::size_t taken = 0; // bytes of the rest used up: the text, and the blank at the break
};

// Where the paper line that begins the rest ends, in a text column of `width` (at least 1).
// A rest wider than the column breaks at the last blank within its first width + 1 places that
// follows a character other than a blank, and that blank goes; with no such blank (blanks that
// only indent do not count), at the column's width. Only the first width + 1 bytes of the rest
// are looked at, so a reader may hand over a line in pieces of that size.
constexpr paper_break break_line(std::string_view rest, std::size_t width) {
    if (rest.size() <= width) return {rest.size(), rest.size()};
    for (std::size_t blank = width; blank > 0; --blank)
        if (rest[blank] == ' ' && rest[blank - 1] != ' ') return {blank, blank + 1};
    return {width, width};
}

// Every paper line of a source line in turn: put(text, continued) for each, `continued` false
// for the first. The line is shown from its start_column'th byte (1-based); a line that ends
// before it, or an empty one, is one empty paper line. The texts are views into the line.
template <class Put>
void wrap_line(std::string_view line, std::int16_t start_column, std::size_t width, Put&& put) {
    const auto skip = static_cast<std::size_t>(start_column) - 1;
    std::string_view rest = skip < line.size() ? line.substr(skip) : line.substr(line.size());
    // The common case, a line that fits, takes one test.
    if (rest.size() <= width) {
        put(rest, false);
        return;
    }
    for (bool continued = false; !rest.empty(); continued = true) {
        const paper_break cut = break_line(rest, width);
        put(rest.substr(0, cut.text), continued);
        rest.remove_prefix(cut.taken);
    }
}

} // namespace fanfoldr
