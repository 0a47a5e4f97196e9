// Writes the two pictures: prologue and top edges, one paper line per source line, bottom edges.
#pragma once

#include "paper/furniture.hpp"
#include "paper/output_file.hpp"
#include "paper/reader.hpp"
#include "paper/wrap.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace fanfoldr {

// The three files of a run: the source, the colour picture and the plain picture.
struct paper_files {
    source_reader source;
    output_file ans;
    output_file asc;
};

// The DOS paper run. Gives the count of lines with text beyond the column; the files stay open.
std::int64_t write_paper(paper_files& files, std::int16_t start_column);

// The paper run over any source for which read_source_line(Source&) and source_at_end(Source&)
// exist, at any width; it leaves the files open. A sheet, when given, gets each line's cut as
// add_sheet_line(sheet, cut), after the pictures have it.
template <class Source, class Sheet>
std::int64_t write_paper(Source& source, output_file& ans, output_file& asc,
                         std::int16_t start_column, paper_width width, Sheet& sheet);

// The same, but a line wider than the column goes on over the next paper lines (wrap_line), so
// every character from the start column on reaches the paper; nothing is counted.
template <class Source, class Sheet>
void write_wrapped_paper(Source& source, output_file& ans, output_file& asc,
                         std::int16_t start_column, paper_width width, Sheet& sheet);

// A sheet of no lines: its edges alone.
void write_paper_edges(output_file& ans, output_file& asc, paper_width width = {});

// No sheet beside the pictures.
struct no_sheet {};
inline void add_sheet_line(no_sheet&, std::string_view) {}

template <class Source>
std::int64_t write_paper(Source& source, output_file& ans, output_file& asc,
                         std::int16_t start_column, paper_width width = {}) {
    no_sheet none;
    return write_paper(source, ans, asc, start_column, width, none);
}

void write_paper_line(output_file& ans, output_file& asc, std::int64_t line_number,
                      std::string_view left, std::string_view middle, std::string_view right);

// Whether a line of this length loses text off the right edge of the column. The difference is
// taken in 16 bits, as the column arithmetic always was, for every line the DOS reading can
// give; a longer line is always measured exactly.
constexpr bool is_truncated(std::size_t length, std::int16_t start_column, paper_width width = {}) {
    if (length > max_line_bytes)
        return static_cast<std::int64_t>(length) - start_column > width.columns - 1;
    const auto difference =
        static_cast<std::int16_t>(static_cast<std::int32_t>(length) - start_column);
    return difference > width.columns - 1;
}

// The top edge for a text column of this width.
std::string top_border(paper_width width);

// The colour picture's size for a source of this many lines, the prologue included.
constexpr std::int64_t ans_picture_bytes(paper_width width, std::int64_t lines) {
    const std::int64_t prologue = static_cast<std::int64_t>(ANSI_PROLOGUE.size() + line_end.size());
    const std::int64_t edge = 2 * margin_width + width.columns;
    const std::int64_t top =
        static_cast<std::int64_t>(BAR_WHITE.size() + ATTR_RESET.size() + line_end.size()) + edge;
    const std::int64_t line =
        static_cast<std::int64_t>(3 * BAR_WHITE.size() + ATTR_RESET.size() + line_end.size()) +
        edge;
    return prologue + top + line * (lines + 1);
}

// Closes whatever is still open after a failure, keeping every byte handed over so far.
void close_paper_quietly(paper_files& files) noexcept;

namespace paper_detail {

inline constexpr std::size_t ans_line_bytes = 109;
inline constexpr std::size_t asc_line_bytes = 81;

// Where the text starts in a line of each picture.
inline constexpr std::size_t ans_text_at = BAR_WHITE.size() + PLAIN_LEFT.size() + BAR_CYAN.size();
inline constexpr std::size_t asc_text_at = PLAIN_LEFT.size();
static_assert(HOLE_LEFT.size() == PLAIN_LEFT.size() && BAR_CYAN.size() == BAR_WHITE.size());

// Holes repeat every 2 lines and stripes every 5, so a text line looks like the one 10 before it:
// ten blank lines of each picture, for the DOS width as fixed-size arrays.
struct dos_line_templates {
    std::array<std::array<char, ans_line_bytes>, 10> ans;
    std::array<std::array<char, asc_line_bytes>, 10> asc;
};
const dos_line_templates& dos_templates();

struct line_templates {
    std::array<std::string, 10> ans;
    std::array<std::string, 10> asc;
};
line_templates make_line_templates(paper_width width);

void write_top_edges(output_file& ans, output_file& asc, paper_width width);
void write_bottom_edges(output_file& ans, output_file& asc, std::int64_t line_number,
                        paper_width width);
[[noreturn]] void raise_bad_start_column();

// How many bytes pad_cut writes: the column and some to spare, so each step of its loop is a
// whole vector.
inline constexpr std::size_t text_span = 80;
static_assert(text_span >= TEXT_WIDTH && text_span <= line_read_slack);

// 0, 1, 2 ... for the compare that picks the cut or a blank at each place.
constexpr std::array<std::int8_t, text_span> count_places() {
    std::array<std::int8_t, text_span> places{};
    for (std::size_t i = 0; i != text_span; ++i) places[i] = static_cast<std::int8_t>(i);
    return places;
}
inline constexpr std::array<std::int8_t, text_span> text_positions = count_places();

// A line's 69 characters, the cut and then blanks, with 11 more to spare. The cut is read past
// its end, which every source allows, and each byte is picked by a mask, so the loop has a fixed
// count and no branch and becomes a few vector steps.
struct paper_text {
    alignas(16) std::array<char, text_span> bytes;
};

// A cut is at most the column's width, and every position of the span is counted in 8 bits.
static_assert(TEXT_WIDTH <= INT8_MAX && text_span - 1 <= INT8_MAX);

inline paper_text pad_cut(std::string_view cut) {
    paper_text text;
    const auto size = static_cast<std::int8_t>(cut.size());
    for (std::size_t i = 0; i < text_span; ++i) {
        const std::uint8_t keep = text_positions[i] < size ? 0xFF : 0x00;
        const auto byte = static_cast<std::uint8_t>(cut.data()[i]);
        text.bytes[i] = static_cast<char>(((byte ^ ' ') & keep) ^ ' ');
    }
    return text;
}

// A template line with the text in place of its blanks, built straight in the output buffer when
// it fits there. Every piece has a fixed size, so each copy is a few moves; the text goes in
// before the right margin, which covers what it wrote past the column.
template <std::size_t size, std::size_t text_at>
void write_text_line(output_file& out, const std::array<char, size>& blank,
                     const paper_text& text) {
    static_assert(text_at + text_span <= size + claim_scratch_bytes);
    std::array<char, size + claim_scratch_bytes> line;
    char* room = claim_room(out, size);
    char* at = room ? room : line.data();
    constexpr std::size_t text_end = text_at + TEXT_WIDTH;
    std::memcpy(at, blank.data(), text_at);
    std::memcpy(at + text_at, text.bytes.data(), text_span);
    std::memcpy(at + text_end, blank.data() + text_end, size - text_end);
    if (!room) write_bytes(out, {line.data(), size});
}

// Any width: the blank line with the cut over its blanks.
inline void write_text_line(output_file& out, const std::string& blank, std::size_t text_at,
                            std::string_view cut) {
    constexpr std::size_t longest = 3 * BAR_WHITE.size() + ATTR_RESET.size() + line_end.size() +
                                    2 * margin_width + max_text_width;
    std::array<char, longest> line;
    char* room = claim_room(out, blank.size());
    char* at = room ? room : line.data();
    std::memcpy(at, blank.data(), blank.size());
    std::memcpy(at + text_at, cut.data(), cut.size());
    if (!room) write_bytes(out, {line.data(), blank.size()});
}

// The cut of the line at the start column: at most width characters from that 1-based position,
// and where the line ends when it ends sooner.
inline std::string_view cut_at(std::string_view line, std::int16_t start_column,
                               std::size_t width) {
    if (start_column < 1) raise_bad_start_column();
    const auto start = static_cast<std::size_t>(start_column);
    if (start > line.size()) return line.substr(line.size());
    return line.substr(start - 1, width);
}

template <class Source, class Sheet>
std::int64_t write_dos_lines(Source& source, output_file& ans, output_file& asc,
                             std::int16_t start_column, Sheet& sheet, std::int64_t& line_number) {
    const dos_line_templates& templates = dos_templates();
    std::int64_t truncated_count = 0; // wide: a long source never wraps it
    for (;;) {
        ++line_number;
        const std::string_view source_line = read_source_line(source);
        truncated_count += is_truncated(source_line.size(), start_column) ? 1 : 0;
        const std::string_view cut =
            source_line.empty() ? source_line : cut_at(source_line, start_column, TEXT_WIDTH);
        const auto kind = static_cast<std::size_t>(line_number % 10);
        const paper_text text = pad_cut(cut);
        write_text_line<ans_line_bytes, ans_text_at>(ans, templates.ans[kind], text);
        write_text_line<asc_line_bytes, asc_text_at>(asc, templates.asc[kind], text);
        add_sheet_line(sheet, cut);
        if (source_at_end(source)) break;
    }
    return truncated_count;
}

template <class Source, class Sheet>
std::int64_t write_wide_lines(Source& source, output_file& ans, output_file& asc,
                              std::int16_t start_column, paper_width width, Sheet& sheet,
                              std::int64_t& line_number) {
    const line_templates templates = make_line_templates(width);
    const auto columns = static_cast<std::size_t>(width.columns);
    std::int64_t truncated_count = 0;
    for (;;) {
        ++line_number;
        const std::string_view source_line = read_source_line(source);
        truncated_count += is_truncated(source_line.size(), start_column, width) ? 1 : 0;
        const std::string_view cut =
            source_line.empty() ? source_line : cut_at(source_line, start_column, columns);
        const auto kind = static_cast<std::size_t>(line_number % 10);
        write_text_line(ans, templates.ans[kind], ans_text_at, cut);
        write_text_line(asc, templates.asc[kind], asc_text_at, cut);
        add_sheet_line(sheet, cut);
        if (source_at_end(source)) break;
    }
    return truncated_count;
}

// Each source line as wrap_line lays it out, at the DOS width through its fixed-size templates.
template <class Source, class Sheet>
void write_wrapped_lines(Source& source, output_file& ans, output_file& asc,
                         std::int16_t start_column, paper_width width, Sheet& sheet,
                         std::int64_t& line_number) {
    if (start_column < 1) raise_bad_start_column();
    const auto columns = static_cast<std::size_t>(width.columns);
    if (width.columns == TEXT_WIDTH) {
        const dos_line_templates& templates = dos_templates();
        const auto put = [&](std::string_view cut, bool) {
            const auto kind = static_cast<std::size_t>(++line_number % 10);
            const paper_text text = pad_cut(cut);
            write_text_line<ans_line_bytes, ans_text_at>(ans, templates.ans[kind], text);
            write_text_line<asc_line_bytes, asc_text_at>(asc, templates.asc[kind], text);
            add_sheet_line(sheet, cut);
        };
        do wrap_line(read_source_line(source), start_column, columns, put);
        while (!source_at_end(source));
        return;
    }
    const line_templates templates = make_line_templates(width);
    const auto put = [&](std::string_view cut, bool) {
        const auto kind = static_cast<std::size_t>(++line_number % 10);
        write_text_line(ans, templates.ans[kind], ans_text_at, cut);
        write_text_line(asc, templates.asc[kind], asc_text_at, cut);
        add_sheet_line(sheet, cut);
    };
    do wrap_line(read_source_line(source), start_column, columns, put);
    while (!source_at_end(source));
}

} // namespace paper_detail

template <class Source, class Sheet>
void write_wrapped_paper(Source& source, output_file& ans, output_file& asc,
                         std::int16_t start_column, paper_width width, Sheet& sheet) {
    paper_detail::write_top_edges(ans, asc, width);
    std::int64_t line_number = 0;
    paper_detail::write_wrapped_lines(source, ans, asc, start_column, width, sheet, line_number);
    paper_detail::write_bottom_edges(ans, asc, line_number + 1, width);
}

template <class Source, class Sheet>
std::int64_t write_paper(Source& source, output_file& ans, output_file& asc,
                         std::int16_t start_column, paper_width width, Sheet& sheet) {
    paper_detail::write_top_edges(ans, asc, width);
    std::int64_t line_number = 0;
    const std::int64_t truncated_count =
        width.columns == TEXT_WIDTH
            ? paper_detail::write_dos_lines(source, ans, asc, start_column, sheet, line_number)
            : paper_detail::write_wide_lines(source, ans, asc, start_column, width, sheet,
                                             line_number);
    ++line_number;
    paper_detail::write_bottom_edges(ans, asc, line_number, width);
    return truncated_count;
}

} // namespace fanfoldr
