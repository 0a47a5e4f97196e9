#include "text/page_layout.hpp"

#include "base/cell_width.hpp"
#include "base/utf8.hpp"
#include "paper/wrap.hpp"
#include "paper/writer.hpp"

#include <algorithm>

namespace fanfoldr {

namespace {

// The cells of a name in the lines' encoding, and the bytes of its last `cells` cells.
int cells_of(std::string_view text, bool utf8) {
    if (!utf8) return static_cast<int>(text.size());
    int cells = 0;
    const std::string copy(text); // the decoder stops at the terminating NUL
    const auto* p = reinterpret_cast<const unsigned char*>(copy.c_str());
    for (std::size_t i = 0; i < copy.size();) {
        char32_t code = p[i];
        const int length = p[i] < 0x80 ? 1 : decode_utf8(p + i, code);
        i += length == 0 ? 1 : static_cast<std::size_t>(length);
        cells += length == 0 ? 1 : cell_width(code);
    }
    return cells;
}

std::string last_cells(std::string_view text, int room, bool utf8) {
    std::size_t from = text.size();
    int cells = 0;
    while (from > 0) {
        std::size_t start = from - 1;
        if (utf8)
            while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        const int width = cells_of(text.substr(start, from - start), utf8);
        if (cells + width > room) break;
        cells += width;
        from = start;
    }
    return std::string(text.substr(from));
}

std::string blanks(int count) {
    return std::string(static_cast<std::size_t>(std::max(count, 0)), ' ');
}

void add(dressed_lines& lines, std::string_view text, bool breaks) {
    std::string line(text);
    line.append(line_read_slack, ' ');
    lines.out.push_back(std::move(line));
    lines.breaks.push_back(breaks);
    ++lines.paper_lines;
}

// A line of text, after the header when it is the first of its page.
void add_text(dressed_lines& lines, std::string_view text, bool& breaks) {
    const int page_lines = lines.dress.page_lines;
    const bool top =
        lines.paper_lines == 0 || (page_lines != 0 && lines.paper_lines % page_lines == 0);
    if (lines.dress.header && top) {
        const std::int64_t page = page_lines == 0 ? 1 : lines.paper_lines / page_lines + 1;
        add(lines, header_text(lines.dress, page), breaks);
        add(lines, "", false);
        breaks = false;
    }
    add(lines, text, breaks);
    breaks = false;
}

// The number's place: the low six digits of the line's number, right-aligned, and a blank.
std::string number_text(std::uint64_t number) {
    std::string digits = std::to_string(number % 1000000);
    return blanks(6 - static_cast<int>(digits.size())) + digits + " ";
}

} // namespace

std::string shown_utf8(std::string_view name) {
    const std::string copy(name); // the decoder stops at the terminating NUL
    const auto* p = reinterpret_cast<const unsigned char*>(copy.c_str());
    std::string shown;
    for (std::size_t i = 0; i < copy.size();) {
        char32_t code = p[i];
        const int length = p[i] < 0x80 ? 1 : decode_utf8(p + i, code);
        if (length == 0) {
            shown += "\uFFFD";
            ++i;
            continue;
        }
        if (code < 0x20 || (code >= 0x7F && code < 0xA0))
            shown += '?';
        else
            shown.append(copy, i, static_cast<std::size_t>(length));
        i += static_cast<std::size_t>(length);
    }
    return shown;
}

std::string header_text(const page_dress& dress, std::int64_t page) {
    const int width = dress.width.columns;
    const std::string right = "Page " + std::to_string(page);
    const int right_cells = static_cast<int>(right.size());
    const int time_cells = static_cast<int>(dress.time.size());
    // A column too narrow for all three keeps the name and the page.
    const bool with_time = width >= time_cells + right_cells + 2;
    const int time_at = with_time ? (width - time_cells) / 2 : width - right_cells;
    const int room = std::max(time_at - 1, 0);
    std::string name = dress.name;
    int name_cells = cells_of(name, dress.utf8);
    if (name_cells > room) {
        name = room > 3 ? "..." + last_cells(name, room - 3, dress.utf8) : std::string();
        name_cells = cells_of(name, dress.utf8);
    }
    std::string text = name + blanks(time_at - name_cells);
    if (with_time) text += dress.time + blanks(width - time_at - time_cells - right_cells);
    return text + right;
}

namespace dress_detail {

bool lay_out(dressed_lines& lines) {
    lines.out.clear();
    lines.breaks.clear();
    lines.next = 0;
    form_feed_lines& parts = lines.parts;
    if (source_at_end(parts)) return false;
    line_pieces held;
    held.bytes.swap(lines.held);
    const std::string_view line = paper_detail::read_whole_line(parts, held);
    const bool page_break = page_break_before(parts);
    const page_dress& dress = lines.dress;
    bool breaks = false;
    if (page_break && lines.paper_lines > 0) {
        if (dress.page_lines != 0)
            while (lines.paper_lines % dress.page_lines != 0) add(lines, "", false);
        else
            breaks = true;
    }
    std::string first;
    const std::string continued = dress.line_numbers ? blanks(line_number_cells) : std::string();
    if (dress.line_numbers && parts.line != lines.numbered) {
        first = number_text(parts.line);
        lines.numbered = parts.line;
    } else {
        first = continued;
    }
    const int room = dress.width.columns - (dress.line_numbers ? line_number_cells : 0);
    bool first_done = false;
    const auto prefix = [&]() -> const std::string& {
        const std::string& text = first_done ? continued : first;
        first_done = true;
        return text;
    };
    if (!dress.utf8 && dress.truncate) {
        const std::string_view cut =
            line.empty()
                ? line
                : paper_detail::cut_at(line, dress.start_column, static_cast<std::size_t>(room));
        lines.truncated += is_truncated(line.size(), dress.start_column, {room}) ? 1 : 0;
        add_text(lines, prefix() + std::string(cut), breaks);
    } else if (!dress.utf8) {
        wrap_line(line, dress.start_column, static_cast<std::size_t>(room),
                  [&](std::string_view cut, bool) {
                      add_text(lines, prefix() + std::string(cut), breaks);
                  });
    } else if (dress.truncate) {
        const paper_detail::cell_cut cut = paper_detail::cut_cells(line, dress.start_column, room);
        lines.truncated += cut.truncated ? 1 : 0;
        add_text(lines, prefix() + blanks(cut.lead) + std::string(cut.text), breaks);
    } else {
        paper_detail::wrap_cells(
            line, dress.start_column, room, [&](std::string_view text, int lead, int) {
                add_text(lines, prefix() + blanks(lead) + std::string(text), breaks);
            });
    }
    held.bytes.swap(lines.held);
    return true;
}

} // namespace dress_detail

} // namespace fanfoldr
