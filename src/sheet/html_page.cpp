#include "sheet/html_page.hpp"

#include "base/cell_width.hpp"
#include "base/sse2.hpp"
#include "base/utf8.hpp"
#include "paper/writer.hpp"
#include "screen/cp437.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace fanfoldr {

namespace {

// Each byte's text in the page, at most 5 bytes ("&amp;"), kept in 8 so every copy is one move.
struct byte_text {
    std::array<char, 8> bytes{};
    std::uint8_t size = 0;
};

// Made once, out of the way of the rows, which look the table up each.
[[gnu::noinline]] std::array<byte_text, 256> make_byte_texts() {
    std::array<byte_text, 256> texts{};
    for (int b = 0; b < 256; ++b) {
        std::string text;
        if (b == '<')
            text = "&lt;";
        else if (b == '>')
            text = "&gt;";
        else if (b == '&')
            text = "&amp;";
        else if (b == 0xFF)
            append_utf8(text, U'\u00A0'); // the no-break space, not the screen's blank
        else
            append_utf8(text, cp437_glyph(static_cast<std::uint8_t>(b)));
        byte_text& entry = texts[static_cast<std::size_t>(b)];
        std::memcpy(entry.bytes.data(), text.data(), text.size());
        entry.size = static_cast<std::uint8_t>(text.size());
    }
    return texts;
}

const std::array<byte_text, 256>& byte_texts() {
    static const std::array<byte_text, 256> texts = make_byte_texts();
    return texts;
}

#if !defined(FANFOLDR_SSE2)
constexpr std::uint64_t ones = 0x0101010101010101u;
constexpr std::uint64_t high_bits = 0x8080808080808080u;

// Whether any of eight bytes, in whatever order they were loaded, needs more than itself in the
// page: a control byte, 7F or above, or one of < > &.
inline bool needs_text(std::uint64_t word) {
    const std::uint64_t below_blank = (word - 0x20 * ones) & ~word;
    const std::uint64_t from_delete = (word + 0x01 * ones) | word; // 7F + 1 sets the high bit
    auto is_byte = [word](unsigned char c) {
        const std::uint64_t x = word ^ (c * ones);
        return (x - ones) & ~x;
    };
    return ((below_blank | from_delete | is_byte('<') | is_byte('>') | is_byte('&')) & high_bits) !=
           0;
}

// Appends the cut's page text at `at`, which has room for five bytes a byte; gives the end.
char* put_text_portably(char* at, std::string_view cut, const std::array<byte_text, 256>& texts) {
    std::size_t i = 0;
    for (; i + 8 <= cut.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, cut.data() + i, 8);
        if (!needs_text(word)) {
            std::memcpy(at, cut.data() + i, 8);
            at += 8;
            continue;
        }
        for (std::size_t j = i; j != i + 8; ++j) {
            const byte_text& t = texts[static_cast<unsigned char>(cut[j])];
            std::memcpy(at, t.bytes.data(), 8);
            at += t.size;
        }
    }
    for (; i != cut.size(); ++i) {
        const byte_text& t = texts[static_cast<unsigned char>(cut[i])];
        std::memcpy(at, t.bytes.data(), 8);
        at += t.size;
    }
    return at;
}
#endif

#if defined(FANFOLDR_SSE2)
// Which of 16 bytes need more than themselves, as bits: controls and bytes from 7F up, < > &.
inline unsigned special_bytes(const char* p) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Signed, so bytes from 80 up count as below a blank too.
    __m128i found = _mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20));
    found = _mm_or_si128(found, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x7F)));
    found = _mm_or_si128(found, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('<')));
    found = _mm_or_si128(found, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('>')));
    found = _mm_or_si128(found, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('&')));
    return static_cast<unsigned>(_mm_movemask_epi8(found));
}

// As put_text_portably, 16 bytes at a step: the plain run before the next byte that needs more is
// copied whole. Reads up to 15 bytes past the cut and writes up to 16 past the room of five a byte.
char* put_text_sse2(char* at, std::string_view cut, const std::array<byte_text, 256>& texts) {
    const char* p = cut.data();
    std::size_t left = cut.size();
    while (left > 0) {
        const std::size_t step = left < 16 ? left : 16;
        const unsigned mask = special_bytes(p) & ((1u << step) - 1);
        std::memcpy(at, p, 16);
        if (mask == 0) {
            at += step;
            p += step;
            left -= step;
            continue;
        }
        const auto plain = static_cast<std::size_t>(std::countr_zero(mask));
        const byte_text& t = texts[static_cast<unsigned char>(p[plain])];
        std::memcpy(at + plain, t.bytes.data(), 8);
        at += plain + t.size;
        p += plain + 1;
        left -= plain + 1;
    }
    return at;
}
#endif

// The cut's page text at `at`, by the widest steps the machine has; gives the end. The table is
// the caller's, looked up once a row.
char* put_page_text(char* at, std::string_view cut, const std::array<byte_text, 256>& texts) {
#if defined(FANFOLDR_SSE2)
    return put_text_sse2(at, cut, texts);
#else
    return put_text_portably(at, cut, texts);
#endif
}

// How many of the n bytes from p are ASCII before the first that is not. Reads up to 15 bytes
// past them, as every cut allows.
std::size_t ascii_run(const unsigned char* p, std::size_t n) {
#if defined(FANFOLDR_SSE2)
    for (std::size_t i = 0; i < n; i += 16) {
        // The bytes from 80 up are those with the top bit; those past the n are no part of it.
        const std::size_t step = std::min<std::size_t>(n - i, 16);
        const auto high = static_cast<unsigned>(_mm_movemask_epi8(
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)))) &
                          ((1u << step) - 1);
        if (high != 0) return i + static_cast<std::size_t>(std::countr_zero(high));
    }
    return n;
#else
    return ascii_prefix(p, n);
#endif
}

// Room for a cut's page text, and for the copies that run past it.
constexpr std::size_t text_room(std::size_t size) {
    return 5 * size + 16;
}

constexpr std::string_view row_start = "<p>";
constexpr std::string_view row_end = "</p>\n";
// A row's bytes at most: each byte of the cut as five, and sixteen more for the copies that
// run past it.
constexpr std::size_t most_row_bytes =
    row_start.size() + text_room(max_text_width) + row_end.size();

// One byte's page text, from the table.
inline char* put_byte(char* at, unsigned char byte, const std::array<byte_text, 256>& texts) {
    const byte_text& t = texts[byte];
    std::memcpy(at, t.bytes.data(), 8);
    return at + t.size;
}

// step_cells, with the three bytes of most CJK characters decoded without the checks that
// only other lead bytes need.
inline cell_step step_at(const unsigned char* p, const unsigned char* end, bool& open_flag) {
    const unsigned char lead = p[0];
    if (lead >= 0xE1 && lead <= 0xEF && lead != 0xED && end - p >= 3 && (p[1] & 0xC0) == 0x80 &&
        (p[2] & 0xC0) == 0x80) {
        const char32_t code_point =
            char32_t(lead & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
        return {3, cells_among(code_point, p + 3, end, open_flag)};
    }
    return step_cells(p, end, open_flag);
}

// The cut's page text when it is UTF-8 (see add_sheet_line). Writes at most 30 bytes a byte.
char* put_characters(char* at, std::string_view cut, bool& boxed) {
    const auto& texts = byte_texts();
    const auto* p = reinterpret_cast<const unsigned char*>(cut.data());
    const unsigned char* const end = p + cut.size();
    bool open_flag = false;
    cell_step next;
    bool have_next = false; // whether `next` is the step at p, already taken
    while (p != end) {
        // A run of ASCII goes as the code page 437 cuts go: to the end of the cut, or to the
        // character after it, all of it unless that is a mark, which goes with the run's last
        // byte. The character after it is then known, for the next step.
        if (!have_next) {
            const auto left = static_cast<std::size_t>(end - p);
            std::size_t run = ascii_run(p, left);
            if (run != 0) {
                open_flag = false;
                if (run != left) {
                    next = step_at(p + run, end, open_flag);
                    if (next.cells == 0)
                        --run;
                    else
                        have_next = true;
                }
                if (run == 1)
                    at = put_byte(at, *p, texts);
                else if (run != 0)
                    at = put_page_text(at, {reinterpret_cast<const char*>(p), run}, texts);
                p += run;
                if (p == end) break;
            }
        }
        const cell_step step = have_next ? next : step_at(p, end, open_flag);
        have_next = false;
        const unsigned char* q = p + step.length;
        // The marks and joiners that go with it, none of them ASCII; the character after them
        // is kept for the next step.
        while (q != end && *q >= 0x80) {
            next = step_at(q, end, open_flag);
            if (next.cells != 0) {
                have_next = true;
                break;
            }
            q += next.length;
        }
        if (q == p + 1) {
            at = put_byte(at, *p, texts);
            p = q;
            continue;
        }
        // A box of one cell (i) or of two (b). The tags are written four bytes at a time: the
        // room has more than that after each.
        boxed = true;
        const char* const tags = step.cells == 2 ? "<b></b>" : "<i></i>";
        std::memcpy(at, tags, 4);
        at += 3;
        if (*p < 0x80) { // an ASCII letter with marks
            at = put_byte(at, *p, texts);
            ++p;
        }
        // A character and its marks, short as they mostly are, in one copy of eight: the
        // cut has readable bytes after it and the room more than eight a byte.
        const auto size = static_cast<std::size_t>(q - p);
        if (size <= 8)
            std::memcpy(at, p, 8);
        else
            std::memcpy(at, p, size);
        at += size;
        std::memcpy(at, tags + 3, 4);
        at += 4;
        p = q;
    }
    return at;
}

// Room for a cut of UTF-8: a box around each byte at most.
constexpr std::size_t characters_room(std::size_t size) {
    return 30 * size + 16;
}

std::string rule_text(paper_width width) {
    std::string rule;
    for (int i = 0; i < width.columns; ++i) rule += "\u2500";
    return rule;
}

} // namespace

std::string html_escape_utf8(const std::string& utf8) {
    std::string text;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            if (c == '<')
                text += "&lt;";
            else if (c == '>')
                text += "&gt;";
            else if (c == '&')
                text += "&amp;";
            else if (c == '"')
                text += "&quot;";
            else if (c < 0x20 || c == 0x7F)
                text += "\uFFFD";
            else
                text += static_cast<char>(c);
            ++i;
            continue;
        }
        char32_t code = 0;
        // The string's terminating NUL stops the decoder at its end.
        const int size =
            decode_utf8(reinterpret_cast<const unsigned char*>(utf8.c_str()) + i, code);
        if (size == 0) {
            text += "\uFFFD";
            ++i;
            continue;
        }
        text.append(utf8, i, static_cast<std::size_t>(size));
        i += static_cast<std::size_t>(size);
    }
    return text;
}

// The perforation's glyphs from one place of the row to another, as UTF-8.
std::string perforation_text(paper_width width, std::size_t from, std::size_t to) {
    const std::string row = perforation_row(width);
    std::string text;
    for (std::size_t place = from; place != to; ++place)
        append_utf8(text, cp437_glyph(static_cast<std::uint8_t>(row[place])));
    return text;
}

// What a page of pages adds: the rows' rhythm counted over the paper lines alone (the
// perforations are rows that are no paper line), the perforation drawn in generated content
// only, and the print rules that make each page one sheet of its own size.
std::string paged_style(paper_width width, page_length pages) {
    const std::size_t columns = static_cast<std::size_t>(width.columns);
    const auto margin = static_cast<std::size_t>(margin_width);
    const std::string lines = ":not(.perforation))";
    std::string style = ".sheet p:nth-child(n of" + lines +
                        "{background:#00AAAA}\n"
                        ".sheet p:nth-child(5n+1 of" +
                        lines +
                        "{background:#AAAAAA}\n"
                        ".sheet p:nth-child(even of" +
                        lines +
                        "::before{content:\"\u2502   |\"}\n"
                        ".sheet p:nth-child(even of" +
                        lines +
                        "::after{content:\"|   \u2502\"}\n"
                        ".sheet p:nth-child(odd of" +
                        lines +
                        "::before{content:\"\u2502 o |\"}\n"
                        ".sheet p:nth-child(odd of" +
                        lines + "::after{content:\"| o \u2502\"}\n";
    style += ".sheet p.edge.top::before{content:\"\u250c\u2500\u2500\u2500\u252c\"}\n"
             ".sheet p.edge.top::after{content:\"\u252c\u2500\u2500\u2500\u2510\"}\n"
             ".sheet p.edge.bottom::before{content:\"\u2514\u2500\u2500\u2500\u2534\"}\n"
             ".sheet p.edge.bottom::after{content:\"\u2534\u2500\u2500\u2500\u2518\"}\n";
    style += ".sheet p.perforation{background:#AAAAAA}\n"
             ".sheet p.perforation::before{content:\"" +
             perforation_text(width, 0, margin) +
             "\"}\n"
             ".sheet p.perforation i::before{content:\"" +
             perforation_text(width, margin, margin + columns) +
             "\"}\n"
             ".sheet p.perforation i{font-style:normal}\n"
             ".sheet p.perforation::after{content:\"" +
             perforation_text(width, margin + columns, 2 * margin + columns) + "\"}\n";
    // In print a sheet is 10 characters and 6 lines an inch, as the paper: rows of 16px (a
    // sixth of an inch) and cells of a tenth, from a font whose advance is that.
    const int sheet_cells = width.columns + 2 * margin_width;
    style += "@page{size:" + std::to_string(sheet_cells / 10) + "." +
             std::to_string(sheet_cells % 10) + "in " + std::to_string(pages.lines * 16) +
             "px;margin:0}\n"
             "@media print{\n"
             "html{background:#FFFFFF;-webkit-print-color-adjust:exact;print-color-adjust:exact}\n"
             ".sheet{display:block;overflow:hidden;font-size:15.95px;line-height:16px}\n"
             ".sheet p{height:16px;grid-template-columns:0.5in " +
             std::to_string(width.columns / 10) + "." + std::to_string(width.columns % 10) +
             "in 0.5in}\n"
             ".sheet p.edge.top,.sheet p.edge.bottom,.sheet p.perforation{display:none}\n"
             ".sheet p.perforation+p{break-before:page}\n"
             "}\n";
    return style;
}

html_sheet start_html_page(output_file& out, std::string_view title, paper_width width,
                           picture_encoding lines, page_length pages) {
    const std::string columns = std::to_string(width.columns);
    std::string head = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta name=\"viewport\" content=\"width=device-width\">\n<title>";
    head += html_escape_utf8(std::string(title));
    // A row is a grid of a margin, the text column and a margin, each cell one character wide
    // and the row exactly one line high, so the box edges of neighbouring rows meet and the bars
    // are solid. The row is as high as the font's glyphs reach (1.164 em of DejaVu Sans Mono, of
    // 16px: 18.6px), so that each glyph is inside its own row: in rows of 16px the underscore
    // fell into the next row, where a browser or its print hid it, and capitals' accents into
    // the row before. The margins are generated content: a copy of the text takes none of them.
    // Every fifth paper line lies on white, every second has feed holes; the top edge is the
    // first row, so line n is row n + 1.
    head += "</title>\n<style>\n"
            "html{background:#000000}\n"
            "body{margin:0}\n"
            ".sheet{display:inline-block;font:16px/19px \"DejaVu Sans Mono\",\"Noto Sans Mono\","
            "\"Noto Sans Mono CJK SC\",\"Noto Sans CJK SC\",\"Noto Color Emoji\",monospace;"
            "color:#000000}\n"
            ".sheet i,.sheet b{display:inline-block;width:1ch;text-align:center;"
            "font-style:normal;font-weight:normal}\n"
            ".sheet b{width:2ch}\n"
            ".sheet p{display:grid;grid-template-columns:5ch " +
            columns +
            "ch 5ch;margin:0;height:19px;white-space:pre;overflow:visible;"
            "background:#00AAAA}\n"
            ".sheet p::before,.sheet p::after{background:#AAAAAA;user-select:none}\n"
            ".sheet p::before{grid-column:1;content:\"\u2502   |\"}\n"
            ".sheet p::after{grid-column:3;content:\"|   \u2502\"}\n"
            ".sheet p:nth-child(odd)::before{content:\"\u2502 o |\"}\n"
            ".sheet p:nth-child(odd)::after{content:\"| o \u2502\"}\n"
            ".sheet p:nth-child(5n+1){background:#AAAAAA}\n"
            ".sheet p.edge{user-select:none}\n"
            ".sheet p.top::before{content:\"\u250c\u2500\u2500\u2500\u252c\"}\n"
            ".sheet p.top::after{content:\"\u252c\u2500\u2500\u2500\u2510\"}\n"
            ".sheet p.bottom::before{content:\"\u2514\u2500\u2500\u2500\u2534\"}\n"
            ".sheet p.bottom::after{content:\"\u2534\u2500\u2500\u2500\u2518\"}\n";
    if (pages.lines != 0) head += paged_style(width, pages);
    head += "</style>\n</head>\n<body>\n<div class=\"sheet\">\n<p class=\"edge top\">";
    head += rule_text(width);
    head += row_end;
    write_bytes(out, head);
    return {&out, lines, {}, "<p class=\"edge perforation\"><i></i></p>\n"};
}

void add_sheet_perforation(html_sheet& sheet) {
    write_bytes(*sheet.out, sheet.perforation);
}

void add_sheet_line(html_sheet& sheet, std::string_view cut) {
    output_file& out = *sheet.out;
    if (sheet.lines == picture_encoding::utf8) {
        // A cut of UTF-8 has no bound on its bytes (marks may follow a letter without end).
        // A row with boxes holds its text in one element: each box would be a cell of the row's
        // grid of its own.
        constexpr std::string_view boxed_start = "<p><span>";
        constexpr std::string_view boxed_end = "</span></p>\n";
        // The row is made in the page's buffer when its most bytes fit there, else in the
        // sheet's own. A row beyond ASCII has boxes but where its bytes start no character, so
        // its text follows the long start tag, and moves back in a row that has none after all.
        const std::size_t most =
            boxed_start.size() + characters_room(cut.size()) + boxed_end.size();
        char* const room = claim_room(out, most);
        std::string& row = sheet.row;
        if (!room && row.size() < most) row.resize(most);
        char* const made = room ? room : row.data();
        const bool beyond_ascii =
            ascii_run(reinterpret_cast<const unsigned char*>(cut.data()), cut.size()) != cut.size();
        char* const text = made + (beyond_ascii ? boxed_start.size() : row_start.size());
        bool boxed = false;
        char* at = beyond_ascii ? put_characters(text, cut, boxed)
                                : put_page_text(text, cut, byte_texts());
        if (boxed != beyond_ascii) { // no box, for ASCII alone has none
            constexpr std::size_t shift = boxed_start.size() - row_start.size();
            std::memmove(text - shift, text, static_cast<std::size_t>(at - text));
            at -= shift;
        }
        const std::string_view start = boxed ? boxed_start : row_start;
        const std::string_view end = boxed ? boxed_end : row_end;
        std::memcpy(made, start.data(), start.size());
        std::memcpy(at, end.data(), end.size());
        at += end.size();
        const auto size = static_cast<std::size_t>(at - made);
        if (room)
            give_back_room(out, most - size);
        else
            write_bytes(out, {made, size});
        return;
    }
    std::array<char, most_row_bytes> line;
    char* room = claim_room(out, most_row_bytes);
    char* at = room ? room : line.data();
    char* const start = at;
    std::memcpy(at, row_start.data(), row_start.size());
    at = put_page_text(at + row_start.size(), cut, byte_texts());
    std::memcpy(at, row_end.data(), row_end.size());
    at += row_end.size();
    const auto size = static_cast<std::size_t>(at - start);
    if (room)
        give_back_room(out, most_row_bytes - size);
    else
        write_bytes(out, {line.data(), size});
}

void finish_html_page(html_sheet& sheet, paper_width width) {
    std::string tail = "<p class=\"edge bottom\">";
    tail += rule_text(width);
    tail += row_end;
    tail += "</div>\n</body>\n</html>\n";
    write_bytes(*sheet.out, tail);
}

} // namespace fanfoldr
