#include "paper/writer.hpp"

#include "base/run_error.hpp"
#include "paper/furniture.hpp"

#include <array>
#include <cstring>
#include <string>

namespace fanfoldr {

namespace {

constexpr std::size_t ans_line_bytes = 109;
constexpr std::size_t asc_line_bytes = 81;

// One picture line is assembled in place: the furniture around the text never changes.
struct line_layout {
    std::array<char, ans_line_bytes> ans{};
    std::array<char, asc_line_bytes> asc{};
};

line_layout layout_line(std::int64_t line_number, std::string_view left, std::string_view middle,
                        std::string_view right) {
    line_layout line;
    std::size_t at = 0;
    auto put = [&](std::string_view piece) {
        std::memcpy(line.ans.data() + at, piece.data(), piece.size());
        at += piece.size();
    };
    put(BAR_WHITE);
    put(left);
    put(stripe_colour(line_number));
    put(middle);
    put(BAR_WHITE);
    put(right);
    put(ATTR_RESET);
    put(LINE_END);
    at = 0;
    auto put_asc = [&](std::string_view piece) {
        std::memcpy(line.asc.data() + at, piece.data(), piece.size());
        at += piece.size();
    };
    put_asc(left);
    put_asc(middle);
    put_asc(right);
    put_asc(LINE_END);
    return line;
}

// Built at compile time: an allocation before main could not be reported.
constexpr auto blank_array = [] {
    std::array<char, TEXT_WIDTH> blanks{};
    blanks.fill(' ');
    return blanks;
}();
constexpr std::string_view blank_text(blank_array.data(), blank_array.size());

// Holes repeat every 2 lines and stripes every 5, so a text line looks like the one 10 before it.
struct line_templates {
    std::array<line_layout, 10> kinds;
    line_templates() {
        for (std::int64_t n = 1; n <= 10; ++n) {
            const margin_pair margins = hole_margins(n);
            kinds[static_cast<std::size_t>(n % 10)] =
                layout_line(n, margins.left, blank_text, margins.right);
        }
    }
    const line_layout& for_line(std::int64_t n) const {
        return kinds[static_cast<std::size_t>(n % 10)];
    }
};

void write_layout(paper_files& files, const line_layout& line) {
    write_bytes(files.ans, {line.ans.data(), line.ans.size()});
    write_bytes(files.asc, {line.asc.data(), line.asc.size()});
}

// Where the 69 text characters start in a line of each picture.
constexpr std::size_t ans_text_at = BAR_WHITE.size() + PLAIN_LEFT.size() + BAR_CYAN.size();
constexpr std::size_t asc_text_at = PLAIN_LEFT.size();
static_assert(HOLE_LEFT.size() == PLAIN_LEFT.size() && BAR_CYAN.size() == BAR_WHITE.size());

// How many bytes put_text writes: the column and some to spare, so each step of its loop is a
// whole vector.
constexpr std::size_t text_span = 80;
static_assert(text_span >= TEXT_WIDTH && text_span <= line_read_slack);

// 0, 1, 2 ... for the compare that picks the cut or a blank at each place.
constexpr std::array<std::int8_t, text_span> count_places() {
    std::array<std::int8_t, text_span> places{};
    for (std::size_t i = 0; i != text_span; ++i) places[i] = static_cast<std::int8_t>(i);
    return places;
}
constexpr std::array<std::int8_t, text_span> text_positions = count_places();

// A line's 69 characters, the cut and then blanks, with 11 more to spare. The cut is read past
// its end, which the reader allows, and each byte is picked by a mask, so the loop has a fixed
// count and no branch and becomes a few vector steps.
struct paper_text {
    alignas(16) std::array<char, text_span> bytes;
};

paper_text pad_cut(std::string_view cut) {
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

// The cut of the line at the start column: at most 69 characters from that 1-based position,
// and where the line ends when it ends sooner.
std::string_view cut_at(std::string_view line, std::int16_t start_column) {
    if (start_column < 1) raise_run_error(err::illegal_function_call);
    const auto start = static_cast<std::size_t>(start_column);
    if (start > line.size()) return line.substr(line.size());
    return line.substr(start - 1, TEXT_WIDTH);
}

} // namespace

void write_paper_line(paper_files& files, std::int64_t line_number, std::string_view left,
                      std::string_view middle, std::string_view right) {
    write_layout(files, layout_line(line_number, left, middle, right));
}

std::int64_t write_paper(paper_files& files, std::int16_t start_column) {
    static const line_templates templates;
    std::int64_t truncated_count = 0; // wide: a long source never wraps it

    write_bytes(files.ans, ANSI_PROLOGUE);
    write_bytes(files.ans, LINE_END);
    write_bytes(files.ans, BAR_WHITE);
    write_bytes(files.ans, TOP_BORDER);
    write_bytes(files.ans, ATTR_RESET);
    write_bytes(files.ans, LINE_END);
    write_bytes(files.asc, TOP_BORDER);
    write_bytes(files.asc, LINE_END);

    std::int64_t line_number = 0;
    for (;;) {
        ++line_number;
        const std::string_view source_line = read_source_line(files.source);
        truncated_count += is_truncated(source_line.size(), start_column) ? 1 : 0;
        const std::string_view cut =
            source_line.empty() ? source_line : cut_at(source_line, start_column);
        const line_layout& blank = templates.for_line(line_number);
        const paper_text text = pad_cut(cut);
        write_text_line<ans_line_bytes, ans_text_at>(files.ans, blank.ans, text);
        write_text_line<asc_line_bytes, asc_text_at>(files.asc, blank.asc, text);
        if (source_at_end(files.source)) break;
    }

    ++line_number;
    write_paper_line(files, line_number, BOTTOM_LEFT, BOTTOM_RULE, BOTTOM_RIGHT);
    return truncated_count;
}

void close_paper_quietly(paper_files& files) noexcept {
    close_source_quietly(files.source);
    close_output_quietly(files.ans);
    close_output_quietly(files.asc);
}

} // namespace fanfoldr
