// Today's text with its form feeds as page ends: each line the reader gives is split at its form
// feeds, and the paper asks before each line whether a new page begins there.
#pragma once

#include "text/text_reader.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace fanfoldr {

// The parts of the reader's lines (which keep their form feeds) in order, as lines of their own,
// handed out in the reader's pieces. A line without a form feed is one part, empty or not; of a
// line with them only the parts that hold text are parts, so a line of form feeds alone gives
// none. A form feed asks for a new page before the next part, however many parts are left out
// between; at the end of the text nothing is asked.
struct form_feed_lines {
    text_reader& reader;
    std::string_view rest{};   // what follows a form feed in the reader's piece, split on
    bool splitting = false;    // whether `rest` is being split
    bool rest_goes_on = false; // whether the reader's line goes on after that piece
    bool pending = false;      // a form feed seen since the last part began
    std::string_view ready{};  // the next piece, fetched ahead
    bool has_ready = false;
    // What is told of the piece last fetched, which the paper asks before the next is fetched:
    // whether a new page begins before it, whether it goes on in the next, the reader's line it is
    // of (from 1), and whether it is the reader's line as it gave it (then what the reader tells of
    // its line last given is told of the piece; a part between form feeds is told nothing).
    bool breaks = false;
    bool goes_on = false;
    std::uint64_t line = 0;
    bool whole = false;
    // The reader's lines begun so far.
    std::uint64_t reader_lines = 0;
    bool reader_mid = false;
};

namespace form_feed_detail {

inline void hand(form_feed_lines& lines, std::string_view piece, bool goes_on, bool whole = false) {
    lines.ready = piece;
    if (!lines.goes_on) {
        lines.breaks = lines.pending;
        lines.pending = false;
    }
    lines.goes_on = goes_on;
    lines.line = lines.reader_lines;
    lines.whole = whole;
}

// The next piece after the one handed out, or none at the end of the text. Called only once the
// paper is done with the piece before, so the reader's line and what is told of the piece may
// be replaced.
inline bool fetch(form_feed_lines& lines) {
    for (;;) {
        if (!lines.splitting) {
            if (source_at_end(lines.reader)) return false;
            const std::uint64_t before = lines.reader.form_feeds;
            if (!lines.reader_mid) ++lines.reader_lines;
            const std::string_view piece = read_source_line(lines.reader);
            const bool goes_on = line_goes_on(lines.reader);
            lines.reader_mid = goes_on;
            if (lines.reader.form_feeds == before) {
                hand(lines, piece, goes_on, true);
                return true;
            }
            const std::size_t feed = piece.find('\f');
            const std::string_view first = piece.substr(0, feed);
            lines.rest = piece.substr(feed + 1);
            lines.rest_goes_on = goes_on;
            lines.splitting = true;
            // The part before the first form feed ends a line already begun, or is one.
            const bool shown = lines.goes_on || !first.empty();
            if (shown) hand(lines, first, false);
            lines.pending = true;
            if (shown) return true;
        }
        const std::size_t feed = lines.rest.find('\f');
        const std::string_view part = lines.rest.substr(0, feed);
        const bool last = feed == std::string_view::npos;
        if (last)
            lines.splitting = false;
        else
            lines.rest.remove_prefix(feed + 1);
        const bool goes_on = last && lines.rest_goes_on;
        if (!part.empty() || goes_on) {
            hand(lines, part, goes_on);
            if (!last) lines.pending = true;
            return true;
        }
        if (!last) lines.pending = true;
    }
}

} // namespace form_feed_detail

// The reader's contract for the paper: a view that lasts until the next call, with the reader's
// slack after it (a part lies inside its piece).
inline std::string_view read_source_line(form_feed_lines& lines) {
    if (!lines.has_ready && !form_feed_detail::fetch(lines))
        return read_source_line(lines.reader); // past the end: the reader says so
    lines.has_ready = false;
    return lines.ready;
}

inline bool source_at_end(form_feed_lines& lines) {
    if (!lines.has_ready) lines.has_ready = form_feed_detail::fetch(lines);
    return !lines.has_ready;
}

inline bool line_goes_on(const form_feed_lines& lines) {
    return lines.goes_on;
}

inline bool line_is_ascii(const form_feed_lines& lines) {
    return lines.whole && line_is_ascii(lines.reader);
}

inline std::optional<std::size_t> line_cells(const form_feed_lines& lines) {
    return lines.whole ? line_cells(lines.reader) : std::nullopt;
}

inline std::optional<std::string_view> line_in_cp437(const form_feed_lines& lines) {
    return lines.whole ? line_in_cp437(lines.reader) : std::nullopt;
}

inline std::optional<std::string_view> line_in_cp437_cells(const form_feed_lines& lines) {
    return lines.whole ? line_in_cp437_cells(lines.reader) : std::nullopt;
}

inline bool page_break_before(const form_feed_lines& lines) {
    return lines.breaks;
}

} // namespace fanfoldr
