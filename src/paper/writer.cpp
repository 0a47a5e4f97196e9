#include "paper/writer.hpp"

#include "base/run_error.hpp"
#include "paper/furniture.hpp"

#include <array>
#include <cstring>
#include <string>

namespace fanfoldr {

namespace {

// Built at compile time, so no edge or template line needs memory: an allocation before main, or
// one that only the first run makes, could not be reported.
template <char fill>
constexpr auto filled = [] {
    std::array<char, max_text_width> bytes{};
    bytes.fill(fill);
    return bytes;
}();

std::string_view blanks(paper_width width) {
    return {filled<' '>.data(), static_cast<std::size_t>(width.columns)};
}

std::string_view rule(paper_width width) {
    return {filled<'\xc4'>.data(), static_cast<std::size_t>(width.columns)};
}

constexpr std::size_t longest_ans_line =
    3 * BAR_WHITE.size() + ATTR_RESET.size() + line_end.size() + 2 * margin_width + max_text_width;
constexpr std::size_t longest_asc_line = line_end.size() + 2 * margin_width + max_text_width;

// One picture line of any width, assembled in place: the furniture around the text never
// changes.
struct line_layout {
    std::array<char, longest_ans_line> ans;
    std::array<char, longest_asc_line> asc;
    std::size_t ans_size = 0;
    std::size_t asc_size = 0;
    std::string_view ans_line() const { return {ans.data(), ans_size}; }
    std::string_view asc_line() const { return {asc.data(), asc_size}; }
};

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

std::string top_border(paper_width width) {
    std::string top(TOP_BORDER.substr(0, margin_width));
    top += rule(width);
    top += TOP_BORDER.substr(margin_width + TEXT_WIDTH);
    return top;
}

std::string perforation_row(paper_width width) {
    std::string row = top_border(width);
    for (std::size_t place = 0; place != row.size(); ++place) {
        char& c = row[place];
        if (c == '\xda')
            c = '\xc3'; // the corners as T joints
        else if (c == '\xbf')
            c = '\xb4';
        else if (c == '\xc2')
            c = '\xc5'; // the joints as crossings
        else if (c == '\xc4' && place % 2 == 0)
            c = ' ';
    }
    return row;
}

void write_perforation(output_file& ans, output_file& asc, paper_width width) {
    const std::string row = perforation_row(width);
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
        templates.ans[static_cast<std::size_t>(n % 10)] = line.ans_line();
        templates.asc[static_cast<std::size_t>(n % 10)] = line.asc_line();
    }
    return templates;
}

void write_top_edges(output_file& ans, output_file& asc, paper_width width) {
    const std::string top = top_border(width);
    write_bytes(ans, ANSI_PROLOGUE);
    write_bytes(ans, line_end);
    for (std::string_view piece : {BAR_WHITE, std::string_view(top), ATTR_RESET, line_end})
        write_bytes(ans, piece);
    for (std::string_view piece : {std::string_view(top), line_end}) write_bytes(asc, piece);
}

void write_bottom_edges(output_file& ans, output_file& asc, std::int64_t line_number,
                        paper_width width) {
    write_paper_line(ans, asc, line_number, BOTTOM_LEFT, rule(width), BOTTOM_RIGHT);
}

void raise_bad_start_column() {
    raise_run_error(err::illegal_function_call);
}

} // namespace paper_detail

void write_paper_edges(output_file& ans, output_file& asc, paper_width width) {
    paper_detail::write_top_edges(ans, asc, width);
    paper_detail::write_bottom_edges(ans, asc, 1, width);
}

void write_paper_line(output_file& ans, output_file& asc, std::int64_t line_number,
                      std::string_view left, std::string_view middle, std::string_view right) {
    const line_layout line = layout_line(line_number, left, middle, right);
    write_bytes(ans, line.ans_line());
    write_bytes(asc, line.asc_line());
}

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
