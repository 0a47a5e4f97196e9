// A long line laid out on the next paper lines instead of losing its end: one source line in,
// the text of each of its paper lines out. Nothing is dropped but the one blank at each break.
#pragma once

#include "paper/read_block.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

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

// A line that its source hands out in pieces, so that a line of any length takes bounded memory:
// the bytes a paper line still needs, then the next piece, with line_read_slack readable bytes
// after them.
struct line_pieces {
    std::vector<char> bytes;
    std::size_t size = 0;

    void keep(std::string_view kept) {
        std::memmove(bytes.data(), kept.data(), kept.size());
        size = kept.size();
    }
    std::string_view add(std::string_view piece) {
        if (bytes.size() < size + piece.size() + line_read_slack)
            bytes.resize(size + piece.size() + line_read_slack);
        if (!piece.empty()) std::memcpy(bytes.data() + size, piece.data(), piece.size());
        size += piece.size();
        return {bytes.data(), size};
    }
};

// A piece of a line, and whether more of the line follows it.
struct line_piece {
    std::string_view bytes;
    bool more = false;
};

// wrap_line over a line in pieces: `first`, then next() until a piece says no more follows.
// Each paper line is laid out as soon as the bytes it needs are there, so only the rest of the
// line that is narrower than the column waits for the next piece.
template <class Next, class Put>
void wrap_pieces(line_piece first, std::int16_t start_column, std::size_t width, line_pieces& held,
                 Next&& next, Put&& put) {
    if (!first.more) {
        wrap_line(first.bytes, start_column, width, put);
        return;
    }
    auto skip = static_cast<std::size_t>(start_column) - 1;
    bool continued = false;
    held.size = 0;
    for (line_piece piece = first;; piece = next()) {
        const std::size_t skipped = std::min(skip, piece.bytes.size());
        skip -= skipped;
        std::string_view rest = held.add(piece.bytes.substr(skipped));
        while (rest.size() > width) {
            const paper_break cut = break_line(rest, width);
            put(rest.substr(0, cut.text), continued);
            continued = true;
            rest.remove_prefix(cut.taken);
        }
        if (!piece.more) {
            if (!rest.empty() || !continued) put(rest, continued);
            return;
        }
        held.keep(rest);
    }
}

// What a cut at the start column needs of a line in pieces: its first `need` bytes, or all of
// it when it is shorter, and whether the line goes on beyond them; the rest is read and let go.
// A line in one piece is handed back whole, for the cut to measure.
struct line_front {
    std::string_view bytes;
    bool longer = false;
};

template <class Next>
line_front front_of_pieces(line_piece first, std::size_t need, line_pieces& held, Next&& next) {
    if (!first.more) return {first.bytes, false};
    held.size = 0;
    std::string_view front;
    line_piece piece = first;
    for (;;) {
        if (front.size() <= need) front = held.add(piece.bytes.substr(0, need + 1 - front.size()));
        if (!piece.more) break;
        piece = next();
    }
    return {front.substr(0, std::min(front.size(), need)), front.size() > need};
}

} // namespace fanfoldr
