// The option run's pages dressed: line numbers before the text and a header atop each page. The
// lines are laid out here, wrapped or cut to what the numbers leave of the column, and handed to
// the paper one paper line at a time, each one that fits the column. A long line is laid out as
// its pieces come, so memory stays bounded by a piece, whatever the line's length.
#pragma once

#include "paper/furniture.hpp"
#include "paper/wrap.hpp"
#include "text/form_feeds.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fanfoldr {

inline constexpr int line_number_cells = 7; // six places and a blank

// The lines, and the header's name, are UTF-8: the text's characters.
struct page_dress {
    paper_width width;
    int page_lines = 0; // 0: one continuous sheet
    std::int16_t start_column = 1;
    bool truncate = false; // cut at the column instead of wrapping
    bool line_numbers = false;
    bool header = false;
    std::string name;
    std::string time; // YYYY-MM-DD HH:MM
};

// What a paper line's bytes are: UTF-8, plain ASCII, or code page 437 (laid out from the
// reader's code page 437 bytes of a line, which only pictures that take them ask for).
enum class laid_bytes : std::uint8_t { characters, ascii, cp437 };

// What comes before the next text line.
enum class dress_step : std::uint8_t {
    text,
    header_blank, // the blank paper line after a header, then the text line laid out
    text_ready,   // the text line laid out
};

struct dressed_lines {
    form_feed_lines& parts;
    page_dress dress;
    // The source line being laid out: what of it is left, whether more pieces of it follow (then
    // the rest is held), whether it is plain ASCII in one piece (laid out by bytes), the cells or
    // bytes left of the start column still to skip, the blanks for a wide character that the
    // column's left edge halves, and whether a paper line of it is out.
    bool in_line = false;
    std::string_view rest{};
    bool more = false;
    bool by_bytes = false;
    bool cp437 = false;    // laid out from the reader's code page 437 bytes
    bool cut_once = false; // truncated: the rest is the one cut, plain ASCII or not
    bool cut_plain = false;
    int room = 0; // the cells the numbers leave of the column
    int skip = 0;
    bool skipping = false;
    int lead = 0;
    bool any = false;
    line_pieces held{};
    // The number its first paper line is still to show (0 for none), whether a perforation stands
    // before that line, and the blank paper lines that end the page before it.
    std::uint64_t number_due = 0;
    bool break_due = false;
    int blanks_due = 0;
    // The next paper line, laid out ahead for source_at_end, and the text line after a header.
    dress_step step = dress_step::text;
    std::string_view text{};
    laid_bytes text_bytes_are = laid_bytes::characters;
    // A text line put together, with the slack after it: a numbered one, whose number's place
    // shows number_shown, or any other.
    std::vector<char> numbered_bytes{};
    std::uint64_t number_shown = 0;
    std::vector<char> text_bytes{};
    std::string header{}; // with the slack after it
    std::size_t header_size = 0;
    std::size_t header_digits = 0; // of its page's number
    laid_bytes header_bytes = laid_bytes::characters;
    bool has_ready = false;
    std::string_view ready{};
    bool ready_breaks = false;
    laid_bytes ready_bytes = laid_bytes::characters;
    std::string_view last{};
    bool last_breaks = false;
    laid_bytes last_bytes = laid_bytes::characters;
    std::int64_t paper_lines = 0; // handed out and laid out ahead so far
    std::int64_t page_line = 0;   // the next one's place on its page, from 0
    std::uint64_t numbered = 0;   // the last source line that got its number
    std::int64_t truncated = 0;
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

// Lays out the next paper line ahead, which may replace the reader's line: the paper asks only
// once it is done with the line before, as of the form feeds' lines.
inline bool source_at_end(dressed_lines& lines) {
    if (!lines.has_ready) lines.has_ready = dress_detail::lay_out(lines);
    return !lines.has_ready;
}

// The reader's contract for the paper: a view that lasts until the next call, with the reader's
// slack after it.
inline std::string_view read_source_line(dressed_lines& lines) {
    if (source_at_end(lines)) return read_source_line(lines.parts); // the reader says so
    lines.has_ready = false;
    lines.last_breaks = lines.ready_breaks;
    lines.last_bytes = lines.ready_bytes;
    lines.last = lines.ready;
    return lines.ready;
}

inline bool page_break_before(const dressed_lines& lines) {
    return lines.last_breaks;
}

inline bool line_is_ascii(const dressed_lines& lines) {
    return lines.last_bytes == laid_bytes::ascii;
}

inline std::optional<std::string_view> line_in_cp437(const dressed_lines& lines) {
    if (lines.last_bytes != laid_bytes::cp437) return std::nullopt;
    return lines.last;
}

} // namespace fanfoldr
