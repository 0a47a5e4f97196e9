// Writes the two pictures: prologue and top edges, one paper line per source line, bottom edges.
#pragma once

#include "base/cell_width.hpp"
#include "base/sse2.hpp"
#include "paper/furniture.hpp"
#include "paper/output_file.hpp"
#include "paper/reader.hpp"
#include "paper/wrap.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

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
// add_sheet_line(sheet, cut), after the pictures have it, and each perforation between two pages
// of the form as add_sheet_perforation(sheet); the last page ends with the text. In a UTF-8 form
// the source's lines are UTF-8 too, whole characters, each taking its cells.
template <class Source, class Sheet>
std::int64_t write_paper(Source& source, output_file& ans, output_file& asc,
                         std::int16_t start_column, paper_width width, Sheet& sheet,
                         picture_form form = {});

// The same, but a line wider than the column goes on over the next paper lines (wrap_line, or
// wrap_cells in a UTF-8 form), so every character from the start column on reaches the paper;
// nothing is counted.
template <class Source, class Sheet>
void write_wrapped_paper(Source& source, output_file& ans, output_file& asc,
                         std::int16_t start_column, paper_width width, Sheet& sheet,
                         picture_form form = {});

// Whether the line just read goes on in the next read: a source that hands out a long line in
// pieces says so; any other never does.
template <class Source> constexpr bool line_goes_on(const Source&) {
    return false;
}

// Whether the line a source gave last is plain ASCII, a byte a cell; a source that cannot tell
// says no.
template <class Source> constexpr bool line_is_ascii(const Source&) {
    return false;
}

// The line a source gave last (a whole line) as code page 437, a byte a character and a cell,
// when the source made it so as it read the line; a source that does not says nothing.
template <class Source> constexpr std::optional<std::string_view> line_in_cp437(const Source&) {
    return std::nullopt;
}

// The same bytes of a line of any characters, a byte a cell, as the transcoder makes them.
template <class Source>
constexpr std::optional<std::string_view> line_in_cp437_cells(const Source&) {
    return std::nullopt;
}

// The cells of the line a source gave last (a whole line), when the source counted them as it
// read the line; a source that does not says nothing.
template <class Source> constexpr std::optional<std::size_t> line_cells(const Source&) {
    return std::nullopt;
}

// A sheet of no lines: its edges alone.
void write_paper_edges(output_file& ans, output_file& asc, paper_width width = {},
                       picture_form form = {});

// No sheet beside the pictures.
struct no_sheet {};
inline void add_sheet_line(no_sheet&, std::string_view) {}
inline void add_sheet_perforation(no_sheet&) {}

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
std::string top_border(paper_width width, picture_encoding encoding = picture_encoding::cp437);

// The row between two pages: the top edge with its corners and joints as crossings and every
// rule at an even place, counted from the left edge, a blank.
std::string perforation_row(paper_width width, picture_encoding encoding = picture_encoding::cp437);
// Both pictures' rows of it, the colour picture's in the edges' colours.
void write_perforation(output_file& ans, output_file& asc, paper_width width,
                       picture_encoding encoding);

// The code page 437 colour picture's size for a source of this many lines and perforations,
// with the prologue or without.
constexpr std::int64_t ans_picture_bytes(paper_width width, std::int64_t lines,
                                         bool with_prologue = true, std::int64_t perforations = 0) {
    const std::int64_t prologue =
        with_prologue ? static_cast<std::int64_t>(ANSI_PROLOGUE.size() + line_end.size()) : 0;
    const std::int64_t edge = 2 * margin_width + width.columns;
    const std::int64_t top =
        static_cast<std::int64_t>(BAR_WHITE.size() + ATTR_RESET.size() + line_end.size()) + edge;
    const std::int64_t line =
        static_cast<std::int64_t>(3 * BAR_WHITE.size() + ATTR_RESET.size() + line_end.size()) +
        edge;
    return prologue + top * (1 + perforations) + line * (lines + 1);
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

void write_top_edges(output_file& ans, output_file& asc, paper_width width, picture_form form);
void write_bottom_edges(output_file& ans, output_file& asc, std::int64_t line_number,
                        paper_width width, picture_encoding encoding);
[[noreturn]] void raise_bad_start_column();

// How many bytes pad_cut writes: the column and some to spare, so each step of its loop is a
// whole vector.
inline constexpr std::size_t text_span = 80;
static_assert(text_span >= TEXT_WIDTH && text_span <= line_read_slack && text_span % 16 == 0);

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
#if defined(FANFOLDR_SSE2)
    // The vector steps spelled out: inlined into a large loop, -O2 leaves the loop below a byte
    // at a time, which then takes half the run.
    const __m128i sizes = _mm_set1_epi8(size);
    const __m128i blanks = _mm_set1_epi8(' ');
    // Five steps, unrolled at -O2 as well.
#pragma GCC unroll 8
    for (std::size_t i = 0; i < text_span; i += 16) {
        const auto* places = reinterpret_cast<const __m128i*>(text_positions.data() + i);
        const __m128i keep = _mm_cmplt_epi8(_mm_loadu_si128(places), sizes);
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cut.data() + i));
        _mm_store_si128(reinterpret_cast<__m128i*>(text.bytes.data() + i),
                        _mm_or_si128(_mm_and_si128(keep, bytes), _mm_andnot_si128(keep, blanks)));
    }
#else
    for (std::size_t i = 0; i < text_span; ++i) {
        const std::uint8_t keep = text_positions[i] < size ? 0xFF : 0x00;
        const auto byte = static_cast<std::uint8_t>(cut.data()[i]);
        text.bytes[i] = static_cast<char>(((byte ^ ' ') & keep) ^ ' ');
    }
#endif
    return text;
}

// A template line with the text in place of its blanks, at `at`, which has claim_scratch_bytes
// to spare after the line. Every piece has a fixed size, so each copy is a few moves; the text
// goes in before the right margin, which covers what it wrote past the column.
template <std::size_t size, std::size_t text_at>
void put_text_line(char* at, const std::array<char, size>& blank, const paper_text& text) {
    static_assert(text_at + text_span <= size + claim_scratch_bytes);
    constexpr std::size_t text_end = text_at + TEXT_WIDTH;
    std::memcpy(at, blank.data(), text_at);
    std::memcpy(at + text_at, text.bytes.data(), text_span);
    std::memcpy(at + text_end, blank.data() + text_end, size - text_end);
}

// The line when the output buffer has no room for it: built aside, then written; for a picture
// that nothing reads, not at all.
template <std::size_t size, std::size_t text_at>
[[gnu::noinline]] void write_text_line_aside(output_file& out, const std::array<char, size>& blank,
                                             const paper_text& text) {
    if (out.discarded) return;
    std::array<char, size + claim_scratch_bytes> line;
    put_text_line<size, text_at>(line.data(), blank, text);
    write_bytes(out, {line.data(), size});
}

// The line built straight in the output buffer when it fits there; the rare line that does not
// is built apart, so that the common one holds nothing of its own and inlines into the loop.
template <std::size_t size, std::size_t text_at>
void write_text_line(output_file& out, const std::array<char, size>& blank,
                     const paper_text& text) {
    if (char* const room = claim_room(out, size))
        put_text_line<size, text_at>(room, blank, text);
    else
        write_text_line_aside<size, text_at>(out, blank, text);
}

// Any width: the blank line with the cut over its blanks, in the output buffer when it fits
// there, else built aside; for a picture that nothing reads, not at all.
inline void write_text_line(output_file& out, const std::string& blank, std::size_t text_at,
                            std::string_view cut) {
    if (char* const room = claim_room(out, blank.size())) {
        std::memcpy(room, blank.data(), blank.size());
        std::memcpy(room + text_at, cut.data(), cut.size());
        return;
    }
    if (out.discarded) return;
    constexpr std::size_t longest = 3 * BAR_WHITE.size() + ATTR_RESET.size() + line_end.size() +
                                    2 * margin_width + max_text_width;
    std::array<char, longest> line;
    std::memcpy(line.data(), blank.data(), blank.size());
    std::memcpy(line.data() + text_at, cut.data(), cut.size());
    write_bytes(out, {line.data(), blank.size()});
}

// The cut of the line at the start column: at most width characters from that 1-based position,
// and where the line ends when it ends sooner.
[[gnu::always_inline]] inline std::string_view
cut_at(std::string_view line, std::int16_t start_column, std::size_t width) {
    if (start_column < 1) raise_bad_start_column();
    // Taken apart by hand: substr's check, out of line at -O2, cost the DOS run a call a line.
    const std::size_t skip = std::min(static_cast<std::size_t>(start_column) - 1, line.size());
    return {line.data() + skip, std::min(width, line.size() - skip)};
}

// The next piece of the line being read.
template <class Source> line_piece next_piece(Source& source) {
    const std::string_view bytes = read_source_line(source);
    return {bytes, line_goes_on(source)};
}

// The next line as far as a cut at the start column needs it, and whether it is longer: a line
// in pieces is read to its end but kept only that far.
template <class Source>
line_front read_line_front(Source& source, std::int16_t start_column, std::size_t width,
                           line_pieces& held) {
    const line_piece first = next_piece(source);
    if (!first.more) return {first.bytes, false};
    const std::size_t need =
        static_cast<std::size_t>(std::max<std::int16_t>(start_column, 1)) - 1 + width;
    return front_of_pieces(first, need, held, [&] { return next_piece(source); });
}

// The line whose first piece is given, whole, its pieces joined: for the UTF-8 forms, whose cuts
// count cells.
template <class Source>
std::string_view join_line(Source& source, line_piece piece, line_pieces& held);

// The next line whole.
template <class Source> std::string_view read_whole_line(Source& source, line_pieces& held) {
    return join_line(source, next_piece(source), held);
}

template <class Source>
std::string_view join_line(Source& source, line_piece piece, line_pieces& held) {
    if (!piece.more) return piece.bytes;
    held.size = 0;
    std::string_view line = held.add(piece.bytes);
    while (piece.more) {
        piece = next_piece(source);
        line = held.add(piece.bytes);
    }
    return line;
}

// Whether the source asks for a new page before the line it began last (a form feed); no source
// but the one that says so does.
template <class Source> constexpr bool page_break_before(const Source&) {
    return false;
}

// A blank cut, with the slack every cut has after it.
inline std::string_view blank_cut() {
    static constexpr std::array<char, line_read_slack> blanks = [] {
        std::array<char, line_read_slack> bytes{};
        bytes.fill(' ');
        return bytes;
    }();
    return {blanks.data(), 0};
}

// A new page the source asks for: on a page with lines on it, the rest of the page as blank
// paper lines (put_blank writes one), or with no page length the perforation at once; on a page
// with no line yet, nothing.
template <class Source, class Sheet, class Blank>
void break_page(const Source& source, output_file& ans, output_file& asc, paper_width width,
                picture_form form, Sheet& sheet, const std::int64_t& line_number,
                Blank&& put_blank) {
    if (!page_break_before(source) || line_number == 0) return;
    if (form.pages.lines == 0) {
        write_perforation(ans, asc, width, form.encoding);
        add_sheet_perforation(sheet);
        return;
    }
    while (line_number % form.pages.lines != 0) put_blank();
}

// Before a paper line: the perforation, when the lines so far fill their pages.
template <class Sheet>
void end_page(output_file& ans, output_file& asc, paper_width width, picture_form form,
              Sheet& sheet, std::int64_t lines_so_far) {
    if (form.pages.lines == 0 || lines_so_far == 0 || lines_so_far % form.pages.lines != 0) return;
    write_perforation(ans, asc, width, form.encoding);
    add_sheet_perforation(sheet);
}

template <class Source, class Sheet>
std::int64_t write_dos_lines(Source& source, output_file& ans, output_file& asc,
                             std::int16_t start_column, Sheet& sheet, std::int64_t& line_number,
                             picture_form form) {
    const dos_line_templates& templates = dos_templates();
    std::int64_t truncated_count = 0; // wide: a long source never wraps it
    line_pieces held;
    const auto put = [&](std::string_view cut) {
        end_page(ans, asc, paper_width{}, form, sheet, line_number);
        const auto kind = static_cast<std::size_t>(++line_number) % 10;
        const paper_text text = pad_cut(cut);
        write_text_line<ans_line_bytes, ans_text_at>(ans, templates.ans[kind], text);
        write_text_line<asc_line_bytes, asc_text_at>(asc, templates.asc[kind], text);
        add_sheet_line(sheet, cut);
    };
    for (;;) {
        const line_front front = read_line_front(source, start_column, TEXT_WIDTH, held);
        break_page(source, ans, asc, paper_width{}, form, sheet, line_number,
                   [&] { put(blank_cut()); });
        const std::string_view source_line = front.bytes;
        truncated_count += front.longer || is_truncated(source_line.size(), start_column) ? 1 : 0;
        put(source_line.empty() ? source_line : cut_at(source_line, start_column, TEXT_WIDTH));
        if (source_at_end(source)) break;
    }
    return truncated_count;
}

template <class Source, class Sheet>
std::int64_t write_wide_lines(Source& source, output_file& ans, output_file& asc,
                              std::int16_t start_column, paper_width width, Sheet& sheet,
                              std::int64_t& line_number, picture_form form) {
    const line_templates templates = make_line_templates(width);
    const auto columns = static_cast<std::size_t>(width.columns);
    std::int64_t truncated_count = 0;
    line_pieces held;
    const auto put = [&](std::string_view cut) {
        end_page(ans, asc, width, form, sheet, line_number);
        const auto kind = static_cast<std::size_t>(++line_number) % 10;
        write_text_line(ans, templates.ans[kind], ans_text_at, cut);
        write_text_line(asc, templates.asc[kind], asc_text_at, cut);
        add_sheet_line(sheet, cut);
    };
    for (;;) {
        const line_front front = read_line_front(source, start_column, columns, held);
        break_page(source, ans, asc, width, form, sheet, line_number, [&] { put(blank_cut()); });
        const std::string_view source_line = front.bytes;
        truncated_count +=
            front.longer || is_truncated(source_line.size(), start_column, width) ? 1 : 0;
        put(source_line.empty() ? source_line : cut_at(source_line, start_column, columns));
        if (source_at_end(source)) break;
    }
    return truncated_count;
}

// The cut of a UTF-8 line by cells: the whole characters that lie inside the column, with the
// marks and joiners that go with them. A wide character that the column's left edge halves is
// a blank (`lead`); one that its right edge would halve is left out, and the line counts as cut.
inline constexpr int unknown_cells = -1; // not counted: the text surely fits

struct cell_cut {
    std::string_view text;
    int lead = 0;  // blanks before the text
    int cells = 0; // the text's, or unknown_cells
    bool truncated = false;
    bool plain = false; // ASCII alone, a byte a cell, no lead
    // The text as code page 437 bytes, a byte a cell, when its source made them; else no bytes.
    std::string_view cp437{};
};
cell_cut cut_cells(std::string_view line, std::int16_t start_column, int width);

// A paper line's pieces around its text, in either encoding: ten of each, as above.
struct piece_templates {
    std::array<std::string, 10> ans_before, ans_after, asc_before, asc_after;
};
piece_templates make_piece_templates(picture_encoding encoding);

void write_blanks(output_file& out, int count);

// The sheet's copy of a cut that starts with a blank for half a wide character.
struct led_cut {
    std::string bytes;
    std::string_view with_lead(const cell_cut& cut) {
        if (cut.lead == 0) return cut.text;
        bytes.assign(static_cast<std::size_t>(cut.lead), ' ');
        bytes += cut.text;
        bytes.append(line_read_slack, ' ');
        return std::string_view(bytes).substr(0, bytes.size() - line_read_slack);
    }
};

// The part of a UTF-8 line left of the start column: whole characters with the marks after
// them. What it leaves: where the rest starts, and the blank for a wide character it halves.
struct cell_skip {
    std::size_t offset = 0;
    int lead = 0;
};
cell_skip skip_cells(std::string_view line, std::int16_t start_column);

// Where the paper line that begins the rest of a UTF-8 line ends, by cells: break_line's rule
// (the last blank within the column's width + 1 places that follows a character other than a
// blank goes; with none, the column's width), and a wide character never split.
struct cell_break {
    std::size_t text = 0;  // bytes shown
    std::size_t taken = 0; // bytes used up
    int cells = 0;         // cells shown
    bool plain = false;    // ASCII alone
};
cell_break break_cells(std::string_view rest, int width);

// Whether the text begins with a character of no cell, which a cut leaves out.
inline bool starts_with_no_cell(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    bool open_flag = false;
    return !text.empty() && p[0] >= 0x80 && step_cells(p, p + text.size(), open_flag).cells == 0;
}

// Whether a line whose cells its source knows is one paper line from the first cell on, as
// cut_cells and wrap_cells take it: it fits, and no character of no cell begins it, which they
// leave out.
inline bool fits_whole(std::string_view line, std::optional<std::size_t> cells,
                       std::int16_t start_column, int width) {
    return cells && start_column == 1 && *cells <= static_cast<std::size_t>(width) &&
           !starts_with_no_cell(line);
}

// wrap_line by cells: put(text, lead, cells, plain) for each paper line, the first after a blank
// for a wide character that the column's left edge halves. Of a line whose cells are known, the
// rest that fits the column is its last paper line without a walk over its characters.
template <class Put>
void wrap_cells(std::string_view line, std::int16_t start_column, int width, Put&& put,
                std::optional<std::size_t> cells = std::nullopt) {
    // The cells of the rest, while they are known: from the first column on, where the skip
    // leaves out nothing but characters of no cell before the text, which they do not count.
    constexpr std::size_t not_known = SIZE_MAX;
    std::size_t left =
        cells && start_column == 1 && !starts_with_no_cell(line) ? *cells : not_known;
    const cell_skip skip = left != not_known ? cell_skip{} : skip_cells(line, start_column);
    std::string_view rest = line.substr(skip.offset);
    int lead = skip.lead;
    do {
        const bool fits = left <= static_cast<std::size_t>(width - lead);
        const cell_break cut = fits ? cell_break{rest.size(), rest.size(), static_cast<int>(left)}
                                    : break_cells(rest, width - lead);
        if constexpr (std::is_invocable_v<Put, std::string_view, int, int, bool>)
            put(rest.substr(0, cut.text), lead, cut.cells, cut.plain && lead == 0);
        else
            put(rest.substr(0, cut.text), lead, cut.cells);
        // The paper line takes its cells of the rest, and the blank at its break one more.
        const std::size_t taken = static_cast<std::size_t>(cut.cells) + (cut.taken - cut.text);
        left = left != not_known && cut.cells != unknown_cells && taken <= left ? left - taken
                                                                                : not_known;
        rest.remove_prefix(cut.taken);
        lead = 0;
    } while (!rest.empty());
}

// wrap_cells over a line in pieces (pieces never split a character): each paper line is laid
// out as soon as the rest is wider than the column, which settles its break, so only a rest
// narrower than the column waits for the next piece.
template <class Next, class Put>
void wrap_cell_pieces(const line_piece& first, std::int16_t start_column, int width,
                      line_pieces& held, Next&& next, Put&& put) {
    held.size = 0;
    int skip = start_column - 1; // cells still left of the column
    // Even from the first column, what joins to nothing before it goes, as in a whole line.
    bool skipping = true;
    int lead = 0;
    bool any = false;
    for (line_piece piece = first;; piece = next()) {
        std::string_view bytes = piece.bytes;
        if (skipping) {
            const cell_skip skipped = skip_cells(bytes, static_cast<std::int16_t>(skip + 1));
            const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
            const auto cells = static_cast<int>(count_cells(p, p + skipped.offset));
            // From the first column (a mark of the last piece's character) nothing is halved.
            if (skip > 0) lead = skipped.lead;
            skip = skipped.offset == bytes.size() && cells < skip ? skip - cells : 0;
            // A piece skipped whole may leave a mark of its last character to the next.
            skipping = skip > 0 || skipped.offset == bytes.size();
            bytes.remove_prefix(skipped.offset);
        }
        std::string_view rest = held.add(bytes);
        for (;;) {
            const cell_break cut = break_cells(rest, width - lead);
            if (cut.taken >= rest.size() && piece.more) break;
            if (cut.taken >= rest.size() && (rest.empty() && any)) break;
            put(rest.substr(0, cut.text), lead, cut.cells, cut.plain && lead == 0);
            any = true;
            lead = 0;
            rest.remove_prefix(cut.taken);
            if (rest.empty()) break;
        }
        if (!piece.more) return;
        held.keep(rest);
    }
}

// The front of a line in pieces that a cut by cells needs: pieces joined until they hold more
// cells than `cells`, the rest of the line read and let go.
template <class Source>
std::string_view front_by_cells(Source& source, line_piece piece, int cells, line_pieces& held) {
    if (!piece.more) return piece.bytes;
    held.size = 0;
    std::string_view front;
    int have = 0;
    for (;;) {
        if (have <= cells) {
            front = held.add(piece.bytes);
            const auto* p = reinterpret_cast<const unsigned char*>(piece.bytes.data());
            have += static_cast<int>(count_cells(p, p + piece.bytes.size()));
        }
        if (!piece.more) return front;
        piece = next_piece(source);
    }
}

// Paper lines of UTF-8 text, in UTF-8: the pieces around the text drawn in Unicode.
struct utf8_line_writer {
    output_file& ans;
    output_file& asc;
    paper_width width;
    piece_templates templates = make_piece_templates(picture_encoding::utf8);

    void put(std::int64_t line_number, const cell_cut& cut) {
        const auto kind = static_cast<std::size_t>(line_number % 10);
        const auto* text = reinterpret_cast<const unsigned char*>(cut.text.data());
        const int cells = cut.cells != unknown_cells
                              ? cut.cells
                              : static_cast<int>(count_cells(text, text + cut.text.size()));
        const int pad = width.columns - cut.lead - cells;
        for (auto [out, before, after] :
             {std::tuple{&ans, &templates.ans_before[kind], &templates.ans_after[kind]},
              std::tuple{&asc, &templates.asc_before[kind], &templates.asc_after[kind]}}) {
            write_bytes(*out, *before);
            write_blanks(*out, cut.lead);
            write_bytes(*out, cut.text);
            write_blanks(*out, pad);
            write_bytes(*out, *after);
        }
    }
};

// Paper lines for pictures that nothing reads, beside a sheet that is read (--stdout=html and
// pdf): the cuts go to the sheet alone.
struct unread_lines_writer {
    output_file& ans;
    output_file& asc;
    void put(std::int64_t, const cell_cut&) {}
};

// Whether the sheet is all that a run of UTF-8 lines makes.
template <class Sheet>
bool sheet_alone(const output_file& ans, const output_file& asc, const Sheet&) {
    return !std::is_same_v<Sheet, no_sheet> && ans.discarded && asc.discarded;
}

// Paper lines of UTF-8 text, in code page 437: each cut made a byte a cell by to_cp437, then
// laid into the same templates as the DOS reading's lines.
struct cp437_line_writer {
    output_file& ans;
    output_file& asc;
    paper_width width;
    cp437_transcoder to_cp437;
    line_templates templates =
        width.columns == TEXT_WIDTH ? line_templates{} : make_line_templates(width);
    // The cut as code page 437, with the slack that pad_cut reads past it.
    std::array<char, max_text_width + line_read_slack> bytes{};
    const dos_line_templates& dos = dos_templates();

    // A cut of code page 437 bytes, a byte a cell, at the DOS width: the DOS reading's line.
    [[gnu::always_inline]] void put_dos_width(std::int64_t line_number, std::string_view text) {
        const auto kind = static_cast<std::size_t>(line_number % 10);
        const paper_text padded = pad_cut(text);
        write_text_line<ans_line_bytes, ans_text_at>(ans, dos.ans[kind], padded);
        write_text_line<asc_line_bytes, asc_text_at>(asc, dos.asc[kind], padded);
    }

    void put(std::int64_t line_number, const cell_cut& cut) {
        // The source's code page 437 bytes, when it made them, are the text already.
        const bool made = cut.cp437.data() != nullptr && cut.lead == 0;
        std::string_view text = made ? cut.cp437 : cut.text;
        if (!cut.plain && !made) {
            const auto lead = static_cast<std::size_t>(cut.lead);
            std::memset(bytes.data(), ' ', lead);
            const std::size_t size =
                lead + to_cp437(cut.text, bytes.data() + lead, cp437_wanted::any_text).size;
            text = {bytes.data(), std::min(size, static_cast<std::size_t>(width.columns))};
        }
        if (width.columns == TEXT_WIDTH) {
            put_dos_width(line_number, text);
            return;
        }
        const auto kind = static_cast<std::size_t>(line_number % 10);
        write_text_line(ans, templates.ans[kind], ans_text_at, text);
        write_text_line(asc, templates.asc[kind], asc_text_at, text);
    }
};

// Whether a writer's pictures take a line of code page 437 bytes as they are: the code page 437
// pictures, when no sheet wants the line's characters.
template <class Writer, class Sheet>
inline constexpr bool takes_cp437_lines =
    std::is_same_v<Writer, cp437_line_writer>&& std::is_same_v<Sheet, no_sheet>;

// The code page 437 bytes of the line a source gave last, a byte a cell, when the pictures take
// them for the line's paper lines from the first cell on: each paper line, cut by cells, is
// then its cells of them, in place of the transcoder's bytes of its characters.
template <class Source>
std::optional<std::string_view> cp437_cells_taken(const Source& source, std::int16_t start_column) {
    const std::optional<std::string_view> bytes = line_in_cp437_cells(source);
    const std::optional<std::size_t> cells = line_cells(source);
    if (start_column != 1 || !bytes || !cells || bytes->size() != *cells) return std::nullopt;
    return bytes;
}

// Lines of UTF-8, cut by cells, through either writer. A line that its source knows to be plain
// ASCII is cut by bytes, which are its cells, and so is a line of code page 437 bytes of a
// character each that the pictures take as they are; a line known to fit is taken whole.
template <class Source, class Sheet, class Writer>
std::int64_t write_cell_lines(Source& source, std::int16_t start_column, paper_width width,
                              Sheet& sheet, std::int64_t& line_number, picture_form form,
                              Writer& writer) {
    std::int64_t truncated_count = 0;
    led_cut led;
    line_pieces held;
    const auto columns = static_cast<std::size_t>(width.columns);
    const auto put = [&](const cell_cut& cut) {
        end_page(writer.ans, writer.asc, width, form, sheet, line_number);
        // A plain cut at the DOS width, the most common paper line, without the writer's cases.
        if constexpr (takes_cp437_lines<Writer, Sheet>)
            if (cut.plain && cut.cp437.data() == nullptr && width.columns == TEXT_WIDTH) {
                writer.put_dos_width(++line_number, cut.text);
                return;
            }
        writer.put(++line_number, cut);
        // The sheet's copy is made only for a sheet that takes it.
        if constexpr (!std::is_same_v<Sheet, no_sheet>) add_sheet_line(sheet, led.with_lead(cut));
    };
    for (;;) {
        const line_piece first = next_piece(source);
        cell_cut cut;
        std::optional<std::string_view> bytes;
        if (!first.more && line_is_ascii(source)) bytes = first.bytes;
        if constexpr (takes_cp437_lines<Writer, Sheet>)
            if (!first.more && !bytes) bytes = line_in_cp437(source);
        const std::optional<std::size_t> cells =
            first.more || bytes ? std::nullopt : line_cells(source);
        if (bytes) {
            const std::string_view line = *bytes;
            cut.text = line.empty() ? line : cut_at(line, start_column, columns);
            cut.cells = static_cast<int>(cut.text.size());
            cut.truncated = is_truncated(line.size(), start_column, width);
            cut.plain = true;
        } else if (fits_whole(first.bytes, cells, start_column, width.columns)) {
            cut = {first.bytes, 0, static_cast<int>(*cells), false, false};
        } else {
            cut = cut_cells(front_by_cells(source, first, start_column + width.columns, held),
                            start_column, width.columns);
        }
        if constexpr (std::is_same_v<Writer, cp437_line_writer>)
            if (!bytes && !first.more)
                if (const std::optional<std::string_view> line =
                        cp437_cells_taken(source, start_column))
                    cut.cp437 = line->substr(0, cut.cells == unknown_cells
                                                    ? line->size()
                                                    : static_cast<std::size_t>(cut.cells));
        break_page(source, writer.ans, writer.asc, width, form, sheet, line_number, [&] {
            put({blank_cut(), 0, 0, false, true});
        });
        truncated_count += cut.truncated ? 1 : 0;
        put(cut);
        if (source_at_end(source)) break;
    }
    return truncated_count;
}

// Each source line as wrap_line lays it out, at the DOS width through its fixed-size templates.
template <class Source, class Sheet>
void write_wrapped_lines(Source& source, output_file& ans, output_file& asc,
                         std::int16_t start_column, paper_width width, Sheet& sheet,
                         std::int64_t& line_number, picture_form form) {
    if (start_column < 1) raise_bad_start_column();
    const auto columns = static_cast<std::size_t>(width.columns);
    line_pieces held;
    const auto next = [&] { return next_piece(source); };
    const auto wrap_all = [&](const auto& put) {
        do {
            const line_piece first = next_piece(source);
            break_page(source, ans, asc, width, form, sheet, line_number,
                       [&] { put(blank_cut(), false); });
            wrap_pieces(first, start_column, columns, held, next, put);
        } while (!source_at_end(source));
    };
    if (width.columns == TEXT_WIDTH) {
        const dos_line_templates& templates = dos_templates();
        const auto put = [&](std::string_view cut, bool) {
            end_page(ans, asc, width, form, sheet, line_number);
            const auto kind = static_cast<std::size_t>(++line_number % 10);
            const paper_text text = pad_cut(cut);
            write_text_line<ans_line_bytes, ans_text_at>(ans, templates.ans[kind], text);
            write_text_line<asc_line_bytes, asc_text_at>(asc, templates.asc[kind], text);
            add_sheet_line(sheet, cut);
        };
        wrap_all(put);
        return;
    }
    const line_templates templates = make_line_templates(width);
    const auto put = [&](std::string_view cut, bool) {
        end_page(ans, asc, width, form, sheet, line_number);
        const auto kind = static_cast<std::size_t>(++line_number % 10);
        write_text_line(ans, templates.ans[kind], ans_text_at, cut);
        write_text_line(asc, templates.asc[kind], asc_text_at, cut);
        add_sheet_line(sheet, cut);
    };
    wrap_all(put);
}

// The same for lines of UTF-8, by cells, through either writer.
template <class Source, class Sheet, class Writer>
void write_wrapped_cells(Source& source, std::int16_t start_column, paper_width width, Sheet& sheet,
                         std::int64_t& line_number, picture_form form, Writer& writer) {
    if (start_column < 1) raise_bad_start_column();
    led_cut led;
    std::string_view cp437_cut{}; // the paper line's code page 437 bytes, when the source made them
    const auto put = [&](std::string_view text, int lead, int cells, bool plain) {
        end_page(writer.ans, writer.asc, width, form, sheet, line_number);
        if constexpr (takes_cp437_lines<Writer, Sheet>)
            if (plain && lead == 0 && cp437_cut.data() == nullptr && width.columns == TEXT_WIDTH) {
                writer.put_dos_width(++line_number, text);
                return;
            }
        const cell_cut cut{text, lead, cells, false, plain, cp437_cut};
        writer.put(++line_number, cut);
        // The sheet's copy is made only for a sheet that takes it.
        if constexpr (!std::is_same_v<Sheet, no_sheet>) add_sheet_line(sheet, led.with_lead(cut));
    };
    const auto put_plain = [&](std::string_view text, bool) {
        put(text, 0, static_cast<int>(text.size()), true);
    };
    const auto columns = static_cast<std::size_t>(width.columns);
    line_pieces held;
    do {
        const line_piece first = next_piece(source);
        break_page(source, writer.ans, writer.asc, width, form, sheet, line_number,
                   [&] { put(blank_cut(), 0, 0, true); });
        if (first.more) {
            wrap_cell_pieces(
                first, start_column, width.columns, held, [&] { return next_piece(source); }, put);
            continue;
        }
        const bool ascii = line_is_ascii(source);
        const std::string_view line = first.bytes;
        if (ascii) {
            wrap_line(line, start_column, columns, put_plain);
            continue;
        }
        // A line of characters of a cell each, the most common kind, as code page 437 bytes:
        // wrapped by bytes, which are its cells.
        if constexpr (takes_cp437_lines<Writer, Sheet>)
            if (const std::optional<std::string_view> bytes = line_in_cp437(source)) {
                wrap_line(*bytes, start_column, columns, put_plain);
                continue;
            }
        // A line of any characters from the first cell: each paper line, cut by cells, is its
        // cells of the line's code page 437 bytes.
        if constexpr (std::is_same_v<Writer, cp437_line_writer>)
            if (const std::optional<std::string_view> bytes =
                    cp437_cells_taken(source, start_column)) {
                std::size_t at = 0;            // the cells laid out so far
                const char* laid_to = nullptr; // where the last paper line's text ends
                wrap_cells(
                    line, start_column, width.columns,
                    [&](std::string_view text, int lead, int cells, bool plain) {
                        // Between two paper lines lies the blank of their break, or nothing;
                        // before the first, characters of no cell.
                        if (laid_to) at += static_cast<std::size_t>(text.data() - laid_to);
                        laid_to = text.data() + text.size();
                        cp437_cut = bytes->substr(at, cells == unknown_cells
                                                          ? std::string_view::npos
                                                          : static_cast<std::size_t>(cells));
                        at += cp437_cut.size();
                        put(text, lead, cells, plain);
                        cp437_cut = {};
                    },
                    line_cells(source));
                continue;
            }
        wrap_cells(line, start_column, width.columns, put, line_cells(source));
    } while (!source_at_end(source));
}

} // namespace paper_detail

template <class Source, class Sheet>
void write_wrapped_paper(Source& source, output_file& ans, output_file& asc,
                         std::int16_t start_column, paper_width width, Sheet& sheet,
                         picture_form form) {
    paper_detail::write_top_edges(ans, asc, width, form);
    std::int64_t line_number = 0;
    if (form.encoding == picture_encoding::utf8 && paper_detail::sheet_alone(ans, asc, sheet)) {
        paper_detail::unread_lines_writer writer{ans, asc};
        paper_detail::write_wrapped_cells(source, start_column, width, sheet, line_number, form,
                                          writer);
    } else if (form.encoding == picture_encoding::utf8) {
        paper_detail::utf8_line_writer writer{ans, asc, width};
        paper_detail::write_wrapped_cells(source, start_column, width, sheet, line_number, form,
                                          writer);
    } else if (form.to_cp437) {
        paper_detail::cp437_line_writer writer{ans, asc, width, form.to_cp437};
        paper_detail::write_wrapped_cells(source, start_column, width, sheet, line_number, form,
                                          writer);
    } else {
        paper_detail::write_wrapped_lines(source, ans, asc, start_column, width, sheet, line_number,
                                          form);
    }
    paper_detail::write_bottom_edges(ans, asc, line_number + 1, width, form.encoding);
}

template <class Source, class Sheet>
std::int64_t write_paper(Source& source, output_file& ans, output_file& asc,
                         std::int16_t start_column, paper_width width, Sheet& sheet,
                         picture_form form) {
    paper_detail::write_top_edges(ans, asc, width, form);
    std::int64_t line_number = 0;
    using namespace paper_detail;
    std::int64_t truncated_count = 0;
    if (form.encoding == picture_encoding::utf8 && sheet_alone(ans, asc, sheet)) {
        unread_lines_writer writer{ans, asc};
        truncated_count =
            write_cell_lines(source, start_column, width, sheet, line_number, form, writer);
    } else if (form.encoding == picture_encoding::utf8) {
        utf8_line_writer writer{ans, asc, width};
        truncated_count =
            write_cell_lines(source, start_column, width, sheet, line_number, form, writer);
    } else if (form.to_cp437) {
        cp437_line_writer writer{ans, asc, width, form.to_cp437};
        truncated_count =
            write_cell_lines(source, start_column, width, sheet, line_number, form, writer);
    } else if (width.columns == TEXT_WIDTH) {
        truncated_count = write_dos_lines(source, ans, asc, start_column, sheet, line_number, form);
    } else {
        truncated_count =
            write_wide_lines(source, ans, asc, start_column, width, sheet, line_number, form);
    }
    ++line_number;
    paper_detail::write_bottom_edges(ans, asc, line_number, width, form.encoding);
    return truncated_count;
}

} // namespace fanfoldr
