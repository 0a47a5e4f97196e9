// The paper run with its web page, at any width, on arbitrary lines.
//
// The first input byte picks the width (20 to 250), the second the start column (1 to 256); the
// rest is split at each LF into the lines of the source, any bytes at all. For the L lines:
// - the page has L + 2 rows, the top and bottom edge rows and one row per line;
// - each line's row is its cut at the start column, every byte as the page text a byte-by-byte
//   reference gives it (its glyph as UTF-8, < > & as entities), so the wide steps of the page
//   never lose, add or reorder a byte, however the line ends against them;
// - the page holds no control byte but the line ends.
#include "check.hpp"

#include "paper/furniture.hpp"
#include "paper/reader.hpp"
#include "paper/writer.hpp"
#include "screen/cp437.hpp"
#include "sheet/html_page.hpp"
#include "support/memory_files.hpp"
#include "support/open_output.hpp"

#include <string>
#include <vector>

using namespace fanfoldr;
using fanfoldr::fuzzing::require;
using fanfoldr::testing::open_output;

namespace {

// Lines from memory, each with the readable bytes after it that every source gives, of a byte
// that the page would have to escape.
struct listed_lines {
    std::vector<std::string> lines;
    std::size_t next = 0;
    std::string held = {};
};

std::string_view read_source_line(listed_lines& source) {
    source.held = source.lines[source.next++] + std::string(line_read_slack, '<');
    return std::string_view(source.held).substr(0, source.held.size() - line_read_slack);
}

bool source_at_end(listed_lines& source) {
    return source.next == source.lines.size();
}

std::string reference_text(std::string_view cut) {
    std::string text;
    for (const char c : cut) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '<')
            text += "&lt;";
        else if (c == '>')
            text += "&gt;";
        else if (c == '&')
            text += "&amp;";
        else if (byte == 0xFF)
            append_utf8(text, U'\u00A0');
        else
            append_utf8(text, cp437_glyph(byte));
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const paper_width width{min_text_width + data[0] % (max_text_width - min_text_width + 1)};
    const auto start_column = static_cast<std::int16_t>(1 + data[1]);
    std::vector<std::string> lines(1);
    for (std::size_t i = 2; i < size; ++i) {
        if (data[i] == '\n')
            lines.emplace_back();
        else
            lines.back() += static_cast<char>(data[i]);
    }

    testing::memory_files fs;
    const file_system ops = fs.seam();
    listed_lines source{lines};
    output_file ans;
    output_file asc;
    output_file html;
    open_output(ans, ops, "/work/S.ANS", 4096);
    open_output(asc, ops, "/work/S.ASC", 4096);
    open_output(html, ops, "/work/S.html", 700); // rows meet the end of the buffer
    html_sheet page = start_html_page(html, "S.TXT", width);
    write_paper(source, ans, asc, start_column, width, page);
    finish_html_page(page, width);
    close_output(ans);
    close_output(asc);
    close_output(html);
    const std::string& text = fs.files["/work/S.html"];

    std::vector<std::string> rows;
    for (std::size_t at = text.find("\n<p"); at != std::string::npos;
         at = text.find("\n<p", at + 1)) {
        const std::size_t open_end = text.find('>', at);
        rows.push_back(text.substr(open_end + 1, text.find("</p>\n", open_end) - open_end - 1));
    }
    require(rows.size() == lines.size() + 2, "a row per line and the two edges");
    const auto columns = static_cast<std::size_t>(width.columns);
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        const std::size_t start = static_cast<std::size_t>(start_column) - 1;
        const std::string cut = start >= line.size() ? "" : line.substr(start, columns);
        require(rows[n + 1] == reference_text(cut), "each row the page text of its cut");
    }
    for (const char c : text)
        require(static_cast<unsigned char>(c) >= 0x20 || c == '\n', "no control byte");
    return 0;
}
