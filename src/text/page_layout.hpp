// The option run's pages dressed: line numbers before the text and a header atop each page. The
// lines are laid out here, wrapped or cut to what the numbers leave of the column, and handed to
// the paper whole, each one paper line that fits the column.
#pragma once

#include "paper/furniture.hpp"
#include "text/form_feeds.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fanfoldr {

inline constexpr int line_number_cells = 7; // six places and a blank

struct page_dress {
    paper_width width;
    int page_lines = 0; // 0: one continuous sheet
    std::int16_t start_column = 1;
    bool truncate = false; // cut at the column instead of wrapping
    bool utf8 = false;     // the lines, and the header's name, are UTF-8
    bool line_numbers = false;
    bool header = false;
    std::string name; // in the lines' encoding
    std::string time; // YYYY-MM-DD HH:MM
};

struct dressed_lines {
    form_feed_lines& parts;
    page_dress dress;
    std::vector<std::string> out{}; // the paper lines of the source line being laid out
    std::vector<bool> breaks{};     // whether a perforation stands before each (no page length)
    std::size_t next = 0;
    bool last_breaks = false;
    std::int64_t paper_lines = 0; // handed out and to be handed out so far
    std::uint64_t numbered = 0;   // the last source line that got its number
    std::int64_t truncated = 0;
    std::vector<char> held{}; // a line in pieces, joined
};

// A name as a UTF-8 picture may show it: a byte that is no UTF-8 is U+FFFD, and a control
// character, which would act on a terminal showing the picture, is "?".
std::string shown_utf8(std::string_view name);

// The header's text for a page: the name at the left (shortened from its left behind "..." when
// it does not fit before the time), the time in the middle, "Page N" at the right.
std::string header_text(const page_dress& dress, std::int64_t page);

namespace dress_detail {
bool lay_out(dressed_lines& lines);
}

inline std::string_view read_source_line(dressed_lines& lines) {
    if (lines.next == lines.out.size() && !dress_detail::lay_out(lines))
        return read_source_line(lines.parts); // past the end: the reader says so
    lines.last_breaks = lines.breaks[lines.next];
    const std::string& line = lines.out[lines.next++];
    return {line.data(), line.size() - line_read_slack};
}

inline bool source_at_end(dressed_lines& lines) {
    return lines.next == lines.out.size() && !dress_detail::lay_out(lines);
}

inline bool page_break_before(const dressed_lines& lines) {
    return lines.last_breaks;
}

} // namespace fanfoldr
