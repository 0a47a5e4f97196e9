// Today's text with its form feeds as page ends: each line the reader gives is split at its form
// feeds, and the paper asks before each part whether a new page begins there.
#pragma once

#include "text/text_reader.hpp"

#include <cstdint>
#include <string_view>

namespace fanfoldr {

// The parts of the reader's lines (which keep their form feeds) in order. A line without a form
// feed is one part, empty or not; of a line with them only the parts that hold text are parts,
// so a line of form feeds alone gives none. A form feed asks for a new page before the next part,
// however many parts are left out between; at the end of the text nothing is asked.
struct form_feed_lines {
    text_reader& reader;
    std::string_view rest{};  // what follows the last form feed of the reader's line, split on
    bool in_line = false;     // whether `rest` is being split
    bool pending = false;     // a form feed seen since the last part
    std::string_view ready{}; // the next part, fetched ahead
    bool has_ready = false;
    bool breaks = false; // whether a new page begins before the part last handed out
    bool ready_breaks = false;
};

namespace form_feed_detail {

// The next part after the one handed out, or none at the end of the text. Called only once the
// paper is done with the part before, so the reader's line may be replaced.
inline bool fetch(form_feed_lines& lines) {
    for (;;) {
        if (!lines.in_line) {
            if (source_at_end(lines.reader)) return false;
            const std::uint64_t before = lines.reader.form_feeds;
            const std::string_view line = read_source_line(lines.reader);
            if (lines.reader.form_feeds == before) {
                lines.ready = line;
                lines.ready_breaks = lines.pending;
                lines.pending = false;
                return true;
            }
            lines.rest = line;
            lines.in_line = true;
        }
        const std::size_t feed = lines.rest.find('\f');
        const std::string_view part = lines.rest.substr(0, feed);
        if (feed == std::string_view::npos)
            lines.in_line = false;
        else
            lines.rest.remove_prefix(feed + 1);
        if (!part.empty()) {
            lines.ready = part;
            lines.ready_breaks = lines.pending;
            lines.pending = feed != std::string_view::npos;
            return true;
        }
        if (feed != std::string_view::npos) lines.pending = true;
    }
}

} // namespace form_feed_detail

// The reader's contract for the paper: a view that lasts until the next call, with the reader's
// slack after it (a part lies inside its line).
inline std::string_view read_source_line(form_feed_lines& lines) {
    if (!lines.has_ready && !form_feed_detail::fetch(lines))
        return read_source_line(lines.reader); // past the end: the reader says so
    lines.has_ready = false;
    lines.breaks = lines.ready_breaks;
    return lines.ready;
}

inline bool source_at_end(form_feed_lines& lines) {
    if (!lines.has_ready) lines.has_ready = form_feed_detail::fetch(lines);
    return !lines.has_ready;
}

inline bool page_break_before(const form_feed_lines& lines) {
    return lines.breaks;
}

} // namespace fanfoldr
