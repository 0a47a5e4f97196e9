/*
 * Draws what surrounds the text in two parallel pictures, `ans` with colour codes and `asc`
 * without, and measures UTF-8 lines so that their text fits between the margins. A run writes the
 * top edges, then the paper lines, then the bottom edges. The line loops in the header lay each
 * cut into one of ten ready-made lines, picked by line number modulo 10. For UTF-8, cut_cells
 * trims a line to one paper line and break_cells finds where a wrapped one ends; both try byte
 * counts before stepping through characters. The fixed buffers are sized by max_text_width, so a
 * paper width must stay within it.
 */
#include "paper/writer.hpp"

#include "base/cell_width.hpp"
#include "base/run_error.hpp"
#include "paper/furniture.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace fanfoldr {

namespace {

// The blanks and the rules, built at compile time so that they need no memory: an allocation
// before main, or one that only the first run makes, could not be reported.
template <char fill>
constexpr auto filled = [] {
    std::array<char, max_text_width> bytes{};
    bytes.fill(fill);
    return bytes;
}();

// A view of the first `columns` bytes of a static array: nothing is copied and the view never
// dangles. The count must lie between 0 and max_text_width.
std::string_view blanks(paper_width width) {
    return {filled<' '>.data(), static_cast<std::size_t>(width.columns)};
}

std::string_view rule(paper_width width) {
    return {filled<'\xc4'>.data(), static_cast<std::size_t>(width.columns)};
}

// The rule in Unicode: U+2500, three bytes a cell.
constexpr auto utf8_rule_bytes = [] {
    std::array<char, 3 * max_text_width> bytes{};
    for (std::size_t i = 0; i != bytes.size(); i += 3) {
        bytes[i] = '\xe2';
        bytes[i + 1] = '\x94';
        bytes[i + 2] = '\x80';
    }
    return bytes;
}();

// The size is in bytes, not cells: 69 columns give a view of 207 bytes in UTF-8 and of 69 in code
// page 437. Cutting at a multiple of three keeps the last character whole.
std::string_view rule(paper_width width, picture_encoding encoding) {
    if (encoding == picture_encoding::cp437) return rule(width);
    return {utf8_rule_bytes.data(), 3 * static_cast<std::size_t>(width.columns)};
}

// Room for three colour codes: white before each margin and the stripe's colour before the text,
// which is counted at the length of BAR_WHITE. A longer stripe colour would need more room here.
constexpr std::size_t longest_ans_line =
    3 * BAR_WHITE.size() + ATTR_RESET.size() + line_end.size() + 2 * margin_width + max_text_width;
constexpr std::size_t longest_asc_line = line_end.size() + 2 * margin_width + max_text_width;

// One picture line of any width, assembled in place: the furniture around the text never
// changes.
struct line_layout {
    // The arrays start out uninitialised; only the first ans_size and asc_size bytes mean
    // anything. The views point into this object, so they must be used or copied before it goes.
    std::array<char, longest_ans_line> ans;
    std::array<char, longest_asc_line> asc;
    std::size_t ans_size = 0;
    std::size_t asc_size = 0;
    std::string_view ans_line() const { return {ans.data(), ans_size}; }
    std::string_view asc_line() const { return {asc.data(), asc_size}; }
};

// Appends the pieces in order to both buffers, with the colours in `ans` alone. The copies are not
// measured against the arrays, so the margins and the middle together must fit the longest line
// computed above.
line_layout layout_line(std::int64_t line_number, std::string_view left, std::string_view middle,
                        std::string_view right) {
    line_layout line;
    for (std::string_view piece : {BAR_WHITE, left, stripe_colour(line_number), middle, BAR_WHITE,
                                   right, ATTR_RESET, line_end}) {
        std::memcpy(line.ans.data() + line.ans_size, piece.data(), piece.size());
        line.ans_size += piece.size();
    }
    for (std::string_view piece : {left, middle, right, line_end}) {
        std::memcpy(line.asc.data() + line.asc_size, piece.data(), piece.size());
        line.asc_size += piece.size();
    }
    return line;
}

} // namespace

std::string top_border(paper_width width, picture_encoding encoding) {
    const paper_pieces& pieces = pieces_of(encoding);
    std::string top(pieces.top_left);
    top += rule(width, encoding);
    top += pieces.top_right;
    return top;
}

// Works from the code page 437 edge even for UTF-8, because there a byte is a cell and `place` is
// a true column; each byte is translated only as it is added. Corners and joints are tested before
// the parity, so they survive at even places. Of the rules, one at place 7 stays and one at place
// 8 becomes a blank.
std::string perforation_row(paper_width width, picture_encoding encoding) {
    const std::string top = top_border(width);
    std::string row;
    for (std::size_t place = 0; place != top.size(); ++place) {
        const char c = top[place];
        const bool utf8 = encoding == picture_encoding::utf8;
        if (c == '\xda')
            row += utf8 ? "\u251c" : "\xc3"; // the corners as T joints
        else if (c == '\xbf')
            row += utf8 ? "\u2524" : "\xb4";
        else if (c == '\xc2')
            row += utf8 ? "\u253c" : "\xc5"; // the joints as crossings
        else if (place % 2 == 0)
            row += ' ';
        else
            row += utf8 ? "\u2500" : "\xc4";
    }
    return row;
}

void write_perforation(output_file& ans, output_file& asc, paper_width width,
                       picture_encoding encoding) {
    // Built once for a width and encoding: built anew at every page of 66 lines, it took a
    // tenth of the run.
    static std::string row;
    // The cache holds one row, shared by all calls without a lock, so calls must not overlap. A
    // change of width or encoding replaces it.
    static paper_width row_width{0};
    static picture_encoding row_encoding = picture_encoding::cp437;
    if (row.empty() || row_width.columns != width.columns || row_encoding != encoding) {
        // The row is built before its width and encoding are noted: if building throws, the old
        // row still matches the old key, and an empty one is tried again.
        row = perforation_row(width, encoding);
        row_width = width;
        row_encoding = encoding;
    }
    for (std::string_view piece : {BAR_WHITE, std::string_view(row), ATTR_RESET, line_end})
        write_bytes(ans, piece);
    for (std::string_view piece : {std::string_view(row), line_end}) write_bytes(asc, piece);
}

namespace paper_detail {

const dos_line_templates& dos_templates() {
    static const dos_line_templates templates = [] {
        dos_line_templates made;
        for (std::int64_t n = 1; n <= 10; ++n) {
            const margin_pair margins = hole_margins(n);
            const line_layout line = layout_line(n, margins.left, blanks({}), margins.right);
            const auto kind = static_cast<std::size_t>(n % 10);
            std::memcpy(made.ans[kind].data(), line.ans.data(), ans_line_bytes);
            std::memcpy(made.asc[kind].data(), line.asc.data(), asc_line_bytes);
        }
        return made;
    }();
    return templates;
}

line_templates make_line_templates(paper_width width) {
    line_templates templates;
    for (std::int64_t n = 1; n <= 10; ++n) {
        const margin_pair margins = hole_margins(n);
        const line_layout line = layout_line(n, margins.left, blanks(width), margins.right);
        // Assigning to a string copies the bytes out of `line`, which is gone at the end of each
        // turn.
        templates.ans[static_cast<std::size_t>(n % 10)] = line.ans_line();
        templates.asc[static_cast<std::size_t>(n % 10)] = line.asc_line();
    }
    return templates;
}

void write_top_edges(output_file& ans, output_file& asc, paper_width width, picture_form form) {
    const std::string top = top_border(width, form.encoding);
    if (form.prologue) {
        write_bytes(ans, ANSI_PROLOGUE);
        write_bytes(ans, line_end);
    }
    for (std::string_view piece : {BAR_WHITE, std::string_view(top), ATTR_RESET, line_end})
        write_bytes(ans, piece);
    for (std::string_view piece : {std::string_view(top), line_end}) write_bytes(asc, piece);
}

// The line number only picks the colour of the rule, which carries on the stripes: callers pass
// the number after the last text line, so 12 lines of text give 13.
void write_bottom_edges(output_file& ans, output_file& asc, std::int64_t line_number,
                        paper_width width, picture_encoding encoding) {
    const paper_pieces& pieces = pieces_of(encoding);
    for (std::string_view piece :
         {BAR_WHITE, pieces.bottom_left, stripe_colour(line_number), rule(width, encoding),
          BAR_WHITE, pieces.bottom_right, ATTR_RESET, line_end})
        write_bytes(ans, piece);
    for (std::string_view piece :
         {pieces.bottom_left, rule(width, encoding), pieces.bottom_right, line_end})
        write_bytes(asc, piece);
}

// Each line is kept as a part before the text and a part after it, not as a blank line to write
// over: UTF-8 text can take more bytes than cells, so the right margin has no fixed byte offset.
// Even lines get the holes.
piece_templates make_piece_templates(picture_encoding encoding) {
    const paper_pieces& pieces = pieces_of(encoding);
    piece_templates templates;
    for (std::int64_t n = 1; n <= 10; ++n) {
        const auto kind = static_cast<std::size_t>(n % 10);
        const bool holes = n % 2 == 0;
        const std::string_view left = holes ? pieces.hole_left : pieces.plain_left;
        const std::string_view right = holes ? pieces.hole_right : pieces.plain_right;
        templates.ans_before[kind] = std::string(BAR_WHITE) += left;
        templates.ans_before[kind] += stripe_colour(n);
        templates.ans_after[kind] = std::string(BAR_WHITE) += right;
        templates.ans_after[kind] += ATTR_RESET;
        templates.ans_after[kind] += line_end;
        templates.asc_before[kind] = left;
        templates.asc_after[kind] = std::string(right) += line_end;
    }
    return templates;
}

// A count of zero or less writes nothing; the test also keeps a negative count from becoming a
// huge size.
void write_blanks(output_file& out, int count) {
    if (count > 0) write_bytes(out, blanks({count}));
}

cell_cut cut_cells(std::string_view line, std::int16_t start_column, int width) {
    cell_cut cut;
    // An empty cut lies at the line's end, where the slack after it is readable.
    cut.text = line.substr(line.size());
    // An empty line returns before the start column is looked at, so a bad start column is
    // reported only at the first line that has text.
    if (line.empty()) return cut;
    if (start_column < 1) raise_bad_start_column();
    const auto* p = reinterpret_cast<const unsigned char*>(line.data());
    const unsigned char* const end = p + line.size();
    const std::size_t first = static_cast<std::size_t>(start_column);
    // The last column shown, counted from 1: a start column of 11 and a width of 69 give 79. The
    // start column must have been checked by now, since 0 would wrap in the unsigned subtraction.
    const std::size_t last = first - 1 + static_cast<std::size_t>(width);
    // From the first cell, a line of no more bytes than the column has cells fits whole.
    if (first == 1 && line.size() <= static_cast<std::size_t>(width)) {
        cut.text = line;
        cut.cells = unknown_cells;
        return cut;
    }
    // As far as the first byte past the column, ASCII: every byte is a cell.
    const std::size_t looked = std::min(line.size(), last + 1);
    // The one byte looked at past the column matters: if it begins a mark that joins the last
    // character shown, the line must go through the character steps below so that the mark is
    // kept.
    if (all_ascii(p, looked)) {
        // A line that ends before the start column keeps the empty cut set at the top and counts
        // as 0 cells. With a last column of 79, a line of 80 bytes is truncated and one of 79 is
        // not.
        if (first <= line.size())
            cut.text = line.substr(first - 1, static_cast<std::size_t>(width));
        cut.cells = static_cast<int>(cut.text.size());
        cut.truncated = line.size() > last;
        cut.plain = true;
        return cut;
    }
    const cell_skip skip = skip_cells(line, start_column);
    cut.lead = skip.lead;
    p += skip.offset;
    bool open_flag = false;
    const unsigned char* const text = p;
    // The blank for a halved character uses up a cell of the column, so counting starts from it;
    // it is taken off again at the end, because `cells` describes the text alone.
    int cells = cut.lead;
    while (p != end) {
        const cell_step step = step_cells(p, end, open_flag);
        // A character of no cell passes this test even when the column is full, so marks after the
        // last character stay with it. With 68 of 69 cells used, a character of two cells stops
        // the loop and leaves one cell to be padded.
        if (cells + step.cells > width) {
            cut.truncated = true;
            break;
        }
        cells += step.cells;
        p += step.length;
    }
    cut.text = {reinterpret_cast<const char*>(text), static_cast<std::size_t>(p - text)};
    cut.cells = cells - cut.lead;
    return cut;
}

void raise_bad_start_column() {
    raise_run_error(err::illegal_function_call);
}

// Steps over characters until one with cells starts at or after the start column, which must be at
// least 1. With a start column of 2 and a first character of two cells, `column` goes from 1 to 3,
// so the lead is 1 and the offset lies just after that character.
cell_skip skip_cells(std::string_view line, std::int16_t start_column) {
    const auto* const begin = reinterpret_cast<const unsigned char*>(line.data());
    const unsigned char* const end = begin + line.size();
    const auto first = static_cast<std::size_t>(start_column);
    cell_skip skip;
    bool open_flag = false;
    std::size_t column = 1; // where the next character starts
    for (const unsigned char* p = begin; p != end;) {
        // Plain ASCII takes a byte a cell, and nothing joins it from before.
        if (*p < 0x80 && column >= first) break;
        const cell_step step = step_cells(p, end, open_flag);
        // Characters of no cell do not stop the skip: at the boundary they belong to a character
        // already left behind. For a start column of 1 this drops those that begin the line.
        if (step.cells != 0 && column >= first) break;
        column += static_cast<std::size_t>(step.cells);
        if (column > first) skip.lead = static_cast<int>(column - first);
        p += step.length;
        skip.offset = static_cast<std::size_t>(p - begin);
    }
    return skip;
}

cell_break break_cells(std::string_view rest, int width) {
    const auto columns = static_cast<std::size_t>(width);
    // No more bytes than cells: it fits whole. Its cells are counted where they are needed.
    if (rest.size() <= columns) return {rest.size(), rest.size(), unknown_cells, false};
    // One place more than the column holds, because a blank just past the column is still a good
    // break: the text then fills the whole width.
    const std::size_t looked = std::min(rest.size(), columns + 1);
    const auto* const begin = reinterpret_cast<const unsigned char*>(rest.data());
    if (all_ascii(begin, looked)) {
        const paper_break cut = break_line(rest, columns);
        return {cut.text, cut.taken, static_cast<int>(cut.text), true};
    }
    const unsigned char* const end = begin + rest.size();
    bool open_flag = false;
    cell_break fit;          // the most that fits
    cell_break at_blank;     // the last blank to break at, when taken is not 0
    // Starting as true makes the beginning of the rest count as indentation, so a break never
    // yields an empty paper line there.
    bool after_blank = true; // blanks that only indent do not count
    int column = 0;          // cells before the character at p
    for (const unsigned char* p = begin; p != end;) {
        // A run of ASCII is a byte a cell: its last blank to break at is looked for from its end,
        // among the places up to the first one past the column. A keycap's digit is left to the
        // step below.
        const auto room = static_cast<std::size_t>(width - column) + 1;
        // With 60 of 69 cells used, `room` is 10: the nine cells that fit and the place after
        // them, which may hold the blank to break at.
        std::size_t run = ascii_prefix(p, std::min(static_cast<std::size_t>(end - p), room));
        if (run > 0 && is_keycap_base(p[run - 1]) && emoji_variation_at(p + run, end)) --run;
        if (run > 0) {
            const auto at = static_cast<std::size_t>(p - begin);
            // The first match from the end is the latest blank, and it replaces one found in an
            // earlier run. For the run's first byte the character before it lies outside the run,
            // so after_blank answers for it.
            for (std::size_t k = run; k-- > 0;) {
                const bool blank_before = k > 0 ? p[k - 1] == ' ' : after_blank;
                if (p[k] == ' ' && column + static_cast<int>(k) > 0 && !blank_before) {
                    at_blank = {at + k, at + k + 1, column + static_cast<int>(k)};
                    break;
                }
            }
            // The run may reach one place past the column, but only room - 1 of its bytes can be
            // shown. If any byte is left over, the line is full and the break is decided here.
            const std::size_t fits = std::min(run, room - 1);
            column += static_cast<int>(fits);
            p += fits;
            fit = {at + fits, at + fits, column};
            if (fits < run) return at_blank.taken != 0 ? at_blank : fit;
            after_blank = p[-1] == ' ';
            // ASCII ends whatever sequence step_cells was carrying in this flag, so the next
            // character is measured afresh.
            open_flag = false;
            if (p == end) break;
        }
        const cell_step step = step_cells(p, end, open_flag);
        const auto at = static_cast<std::size_t>(p - begin);
        // Characters of no cell neither end the line nor change after_blank; they only extend
        // `fit` below, so a mark stays on the paper line of its character.
        if (step.cells != 0) {
            const bool blank = *p == ' ';
            if (blank && column > 0 && column <= width && !after_blank)
                at_blank = {at, at + 1, column};
            // A character of two cells at column 68 of 69 does not fit. The line ends at the last
            // usable blank if there is one, else just before this character, one cell short. A
            // break at a blank takes at least that blank, so a `taken` of 0 means none was found.
            if (column + step.cells > width) return at_blank.taken != 0 ? at_blank : fit;
            after_blank = blank;
        }
        column += step.cells;
        p += step.length;
        fit = {at + static_cast<std::size_t>(step.length),
               at + static_cast<std::size_t>(step.length), column};
    }
    // Reached when the whole rest fits though it has more bytes than the column has cells: 30
    // characters of three bytes and two cells each are 90 bytes but 60 cells.
    return fit;
}

} // namespace paper_detail

void write_paper_edges(output_file& ans, output_file& asc, paper_width width, picture_form form) {
    paper_detail::write_top_edges(ans, asc, width, form);
    paper_detail::write_bottom_edges(ans, asc, 1, width, form.encoding);
}

// The middle is written as given, neither padded nor cut, so the caller must make it exactly as
// wide as the paper for the right margin to line up.
void write_paper_line(output_file& ans, output_file& asc, std::int64_t line_number,
                      std::string_view left, std::string_view middle, std::string_view right) {
    const line_layout line = layout_line(line_number, left, middle, right);
    write_bytes(ans, line.ans_line());
    write_bytes(asc, line.asc_line());
}

// Calls the header's template without a width or a sheet, which means the default column and
// pictures alone.
std::int64_t write_paper(paper_files& files, std::int16_t start_column) {
    const std::int64_t truncated_count =
        write_paper(files.source, files.ans, files.asc, start_column);
    return truncated_count;
}

void close_paper_quietly(paper_files& files) noexcept {
    close_source_quietly(files.source);
    close_output_quietly(files.ans);
    close_output_quietly(files.asc);
}

} // namespace fanfoldr
