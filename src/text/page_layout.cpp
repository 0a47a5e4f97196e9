#include "text/page_layout.hpp"

#include "base/cell_width.hpp"
#include "base/utf8.hpp"
#include "paper/wrap.hpp"
#include "paper/writer.hpp"

#include <algorithm>
#include <cstring>

namespace fanfoldr {

namespace {

// The cells of a name, and the bytes of its last `cells` cells.
int cells_of(std::string_view text) {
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

std::string last_cells(std::string_view text, int room) {
    std::size_t from = text.size();
    int cells = 0;
    while (from > 0) {
        std::size_t start = from - 1;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        const int width = cells_of(text.substr(start, from - start));
        if (cells + width > room) break;
        cells += width;
        from = start;
    }
    return std::string(text.substr(from));
}

std::string blanks(int count) {
    return std::string(static_cast<std::size_t>(std::max(count, 0)), ' ');
}

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

int room_of(const page_dress& dress) {
    return dress.width.columns - (dress.line_numbers ? line_number_cells : 0);
}

// A piece of the source line: what lies left of the start column skipped, the rest added to
// what is left of the line, which is held once the line comes in pieces.
void take_piece(dressed_lines& lines, const line_piece& piece) {
    std::string_view bytes = piece.bytes;
    // Even from the first column, what joins to nothing before it goes, as in a whole line.
    if (lines.skipping) {
        const auto skip = static_cast<std::int16_t>(lines.skip + 1);
        const paper_detail::cell_skip skipped = paper_detail::skip_cells(bytes, skip);
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
        const auto cells = static_cast<int>(count_cells(p, p + skipped.offset));
        // From the first column (a mark of the last piece's character) nothing is halved.
        if (lines.skip > 0) lines.lead = skipped.lead;
        lines.skip = skipped.offset == bytes.size() && cells < lines.skip ? lines.skip - cells : 0;
        // A piece skipped whole may leave a mark of its last character to the next.
        lines.skipping = lines.skip > 0 || skipped.offset == bytes.size();
        bytes.remove_prefix(skipped.offset);
    }
    if (lines.more) {
        lines.held.keep(lines.rest);
        lines.rest = lines.held.add(bytes);
    } else if (piece.more) {
        lines.held.size = 0;
        lines.rest = lines.held.add(bytes);
    } else {
        lines.rest = bytes;
    }
    lines.more = piece.more;
}

// The next source line's first piece: its page break and number settled, and its rest ready to
// be laid out; a truncated line is cut at once, its rest then the one cut.
void begin_line(dressed_lines& lines) {
    form_feed_lines& parts = lines.parts;
    const page_dress& dress = lines.dress;
    const line_piece first = paper_detail::next_piece(parts);
    if (page_break_before(parts) && lines.paper_lines > 0) {
        if (dress.page_lines != 0)
            lines.blanks_due = lines.page_line == 0 ? 0 : dress.page_lines - lines.page_line;
        else
            lines.break_due = true;
    }
    lines.number_due = 0;
    if (dress.line_numbers && parts.line != lines.numbered) {
        lines.number_due = parts.line;
        lines.numbered = parts.line;
    }
    lines.in_line = true;
    lines.any = false;
    lines.lead = 0;
    lines.more = false;
    lines.cut_once = dress.truncate;
    const int room = room_of(dress);
    lines.room = room;
    // A line that is plain ASCII after the reading (its tabs made blanks) wraps by its bytes, and
    // so does one that the reader gives as code page 437 bytes, a byte a character.
    const std::optional<std::string_view> cp437 =
        first.more || line_is_ascii(parts) ? std::nullopt : line_in_cp437(parts);
    lines.cp437 = cp437.has_value();
    lines.by_bytes = !first.more && (line_is_ascii(parts) || lines.cp437);
    if (lines.by_bytes) {
        const std::string_view bytes = cp437.value_or(first.bytes);
        const auto skip = static_cast<std::size_t>(dress.start_column - 1);
        lines.skip = 0;
        lines.rest = skip < bytes.size() ? bytes.substr(skip) : bytes.substr(bytes.size());
        if (dress.truncate) {
            lines.truncated += is_truncated(bytes.size(), dress.start_column, {room}) ? 1 : 0;
            lines.rest = lines.rest.substr(0, static_cast<std::size_t>(room));
            lines.cut_plain = true;
        }
        return;
    }
    if (dress.truncate) {
        const paper_detail::cell_cut cut = paper_detail::cut_cells(
            paper_detail::front_by_cells(parts, first, dress.start_column + room, lines.held),
            dress.start_column, room);
        lines.truncated += cut.truncated ? 1 : 0;
        lines.rest = cut.text;
        lines.lead = cut.lead;
        lines.cut_plain = cut.plain;
        return;
    }
    lines.skip = dress.start_column - 1;
    lines.skipping = true;
    take_piece(lines, first);
}

// The number's place at the start of a numbered paper line: the low six digits of the line's
// number, right-aligned, and a blank. The place stays in the line's bytes from one numbered line
// to the next, and the lines mostly come one after another, so it is counted on by one when it
// can be.
void put_number(char* field, std::uint64_t& shown, std::uint64_t number) {
    if (number == shown + 1 && number % 1000000 != 0) {
        std::size_t at = line_number_cells - 1;
        while (field[--at] == '9') field[at] = '0';
        field[at] = field[at] == ' ' ? '1' : static_cast<char>(field[at] + 1);
    } else {
        std::memset(field, ' ', line_number_cells);
        std::uint64_t low = number % 1000000;
        std::size_t at = line_number_cells - 1;
        do {
            field[--at] = static_cast<char>('0' + low % 10);
            low /= 10;
        } while (low != 0);
    }
    shown = number;
}

// The text of the source line's next paper line, or none when the line is done: the break
// settles once the rest is wider than the column, so only a rest narrower than it waits for
// the next piece (as the paper's own wrap of a line in pieces).
bool next_text(dressed_lines& lines, std::string_view& text, int& lead, bool& plain) {
    const int room = lines.room;
    // The common case, a line of bytes that fits, takes one test.
    if (lines.by_bytes && !lines.cut_once && lines.rest.size() <= static_cast<std::size_t>(room)) {
        text = lines.rest;
        lead = lines.lead;
        plain = true;
        lines.in_line = false;
        return true;
    }
    for (;;) {
        if (lines.any && (lines.cut_once || (lines.rest.empty() && !lines.more))) return false;
        std::size_t shown = lines.rest.size();
        std::size_t taken = shown;
        plain = lines.by_bytes;
        if (lines.cut_once) {
            plain = lines.cut_plain;
        } else if (lines.by_bytes) {
            const paper_break cut = break_line(lines.rest, static_cast<std::size_t>(room));
            shown = cut.text;
            taken = cut.taken;
        } else {
            const paper_detail::cell_break cut =
                paper_detail::break_cells(lines.rest, room - lines.lead);
            shown = cut.text;
            taken = cut.taken;
            plain = cut.plain && lines.lead == 0;
        }
        if (taken >= lines.rest.size() && lines.more) {
            take_piece(lines, paper_detail::next_piece(lines.parts));
            continue;
        }
        text = lines.rest.substr(0, shown);
        lead = lines.lead;
        lines.any = true;
        lines.lead = 0;
        lines.rest.remove_prefix(taken);
        // The last paper line ends the source line at once, so the next call begins the next.
        if (lines.cut_once || (lines.rest.empty() && !lines.more)) lines.in_line = false;
        return true;
    }
}

// The paper line of the text: after its number or the number's blanks, and the blanks of its
// lead; a text with neither is handed out where it lies.
std::string_view put_together(dressed_lines& lines, std::string_view text, int lead) {
    const bool numbers = lines.dress.line_numbers;
    if (!numbers && lead == 0) return text;
    const bool numbered = numbers && lines.number_due != 0;
    std::vector<char>& bytes = numbered ? lines.numbered_bytes : lines.text_bytes;
    const auto blanks = static_cast<std::size_t>(lead);
    const std::size_t before = (numbers ? line_number_cells : 0) + blanks;
    const std::size_t size = before + text.size();
    // Room for the copies of sixteen bytes at a time below; what is added is blanks, which an
    // unnumbered line's place for the number keeps.
    if (bytes.size() < size + line_read_slack) bytes.resize(size + line_read_slack, ' ');
    if (numbered) put_number(bytes.data(), lines.number_shown, lines.number_due);
    lines.number_due = 0;
    char* at = bytes.data() + before - blanks;
    if (blanks != 0) std::memset(at, ' ', blanks);
    at += blanks;
    // The text is read past its end into the slack after it, which the room above takes.
    for (std::size_t i = 0; i < text.size(); i += 16) std::memcpy(at + i, text.data() + i, 16);
    return {bytes.data(), size};
}

void hand(dressed_lines& lines, std::string_view line, bool breaks, laid_bytes bytes) {
    lines.ready = line;
    lines.ready_breaks = breaks;
    lines.ready_bytes = bytes;
    ++lines.paper_lines;
    if (++lines.page_line == lines.dress.page_lines) lines.page_line = 0;
}

// The header for a page: made anew when the page's number has more digits than the last one,
// which moves the time and may shorten the name, else the last one with the new number.
void set_header(dressed_lines& lines, std::int64_t page) {
    const std::string number = std::to_string(page);
    std::string& header = lines.header;
    if (number.size() != lines.header_digits) {
        header = header_text(lines.dress, page);
        lines.header_bytes = is_ascii(header) ? laid_bytes::ascii : laid_bytes::characters;
        lines.header_size = header.size();
        lines.header_digits = number.size();
        header.append(line_read_slack, ' ');
    } else {
        header.replace(lines.header_size - number.size(), number.size(), number);
    }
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
    int name_cells = cells_of(name);
    if (name_cells > room) {
        name = room > 3 ? "..." + last_cells(name, room - 3) : std::string();
        name_cells = cells_of(name);
    }
    std::string text = name + blanks(time_at - name_cells);
    if (with_time) text += dress.time + blanks(width - time_at - time_cells - right_cells);
    return text + right;
}

namespace dress_detail {

bool lay_out(dressed_lines& lines) {
    switch (lines.step) {
    case dress_step::header_blank:
        lines.step = dress_step::text_ready;
        hand(lines, paper_detail::blank_cut(), false, laid_bytes::ascii);
        return true;
    case dress_step::text_ready:
        lines.step = dress_step::text;
        hand(lines, lines.text, false, lines.text_bytes_are);
        return true;
    case dress_step::text:
        break;
    }
    for (;;) {
        if (!lines.in_line) {
            if (source_at_end(lines.parts)) return false;
            begin_line(lines);
        }
        if (lines.blanks_due > 0) {
            --lines.blanks_due;
            hand(lines, paper_detail::blank_cut(), false, laid_bytes::ascii);
            return true;
        }
        std::string_view text;
        int lead = 0;
        bool plain = false;
        if (!next_text(lines, text, lead, plain)) {
            lines.in_line = false;
            continue;
        }
        const bool breaks = lines.break_due;
        lines.break_due = false;
        lines.text = put_together(lines, text, lead);
        lines.text_bytes_are = lines.cp437 ? laid_bytes::cp437
                               : plain     ? laid_bytes::ascii
                                           : laid_bytes::characters;
        const page_dress& dress = lines.dress;
        if (dress.header && lines.page_line == 0) {
            set_header(lines, dress.page_lines == 0 ? 1 : lines.paper_lines / dress.page_lines + 1);
            lines.step = dress_step::header_blank;
            hand(lines, std::string_view(lines.header).substr(0, lines.header_size), breaks,
                 lines.header_bytes);
            return true;
        }
        hand(lines, lines.text, breaks, lines.text_bytes_are);
        return true;
    }
}

} // namespace dress_detail

} // namespace fanfoldr
