// The sheets as a PDF, written here object by object: each page is its paper (a form drawn once
// for each place in the bars' rhythm) and its lines as real text in embedded fonts, so that it
// can be selected and searched. Built as a library of its own that the program loads only for a
// run that makes a PDF.
#include "pdf/pdf_plugin_abi.h"

#include "base/cell_width.hpp"
#include "base/utf8.hpp"
#include "pdf_fonts.hpp"
#include "pdf_writer.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#define FANFOLDR_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace fanfoldr;

constexpr double cell_points = 72.0 / 10; // 10 characters an inch
constexpr double row_points = 72.0 / 6;   // 6 lines an inch
// Where a cell's text sits in the pictures: the font's 16 rows put the baseline below the 12th.
constexpr double baseline = row_points * 12 / 16;
constexpr int margin_cells = 5;
constexpr double edge_line = 0.75;

struct document {
    pdf::writer out;
    pdf::fonts_handle fonts;
    int columns = 0;
    int page_lines = 0;
    double sheet_width = 0;
    double sheet_height = 0;
    double page_width = 0;
    double page_height = 0;
    double scale = 1;
    double left = 0;
    double bottom = 0;
    int catalog = 0;
    int pages = 0;
    int resources = 0;
    // The pages, as runs of them whose objects follow each other, each page's contents then the
    // page: a new run only where another object (a paper, a picture) came between two pages.
    struct page_run {
        int first_contents;
        int count;
    };
    std::vector<page_run> page_runs;
    std::int64_t page_count = 0;
    // One drawing of the paper for each of the ten places a sheet can start in the bars' and
    // holes' rhythm, drawn once and placed on every sheet that starts there.
    std::array<int, 10> papers{};
    std::u32string title;

    // The page being drawn, and the state of its text.
    std::string content;
    std::string line; // the line's bytes, with the stop bytes that the decoding reads to
    int font = -1;
    double stretch = 1;
    bool in_string = false;
    // The glyphs of ASCII, once looked up.
    std::array<const pdf::glyph*, 0x80> ascii{};

    document() = default;
    document(const document&) = delete;
    document& operator=(const document&) = delete;
    ~document() { pdf::free_writer(out); }
};

// --- The text of a page -------------------------------------------------------------------------

// The glyphs shown so far, as one string.
void close_string(document& doc) {
    if (doc.in_string) doc.content += ")Tj\n";
    doc.in_string = false;
}

// A move of the pen, in thousandths of the text size, to the left.
void adjust(document& doc, double units) {
    close_string(doc);
    doc.content += '[';
    pdf::append_number(doc.content, units);
    doc.content += "]TJ\n";
}

void put_byte(std::string& to, unsigned char byte) {
    // A string's end and its escape are escaped, and CR, which a reader would take as LF.
    if (byte == '(' || byte == ')' || byte == '\\') {
        to += '\\';
    } else if (byte == '\r') {
        to += "\\r";
        return;
    }
    to += static_cast<char>(byte);
}

void put_code(document& doc, const pdf::glyph& g) {
    if (!doc.in_string) doc.content += '(';
    doc.in_string = true;
    if (g.wide_code) put_byte(doc.content, static_cast<unsigned char>(g.code >> 8));
    put_byte(doc.content, static_cast<unsigned char>(g.code & 0xFF));
}

void set_stretch(document& doc, double stretch) {
    if (std::fabs(stretch - 1) < 1e-5) stretch = 1;
    if (std::fabs(stretch - doc.stretch) < 1e-5) return;
    close_string(doc);
    pdf::append_number(doc.content, stretch * 100);
    doc.content += " Tz\n";
    doc.stretch = stretch;
}

// One glyph in its cells: widened or narrowed to fill them, so that a reader of the text sees
// no gap that was not in the line; a mark set back on the character before it.
void draw_glyph(document& doc, const pdf::glyph& g, int cells) {
    if (g.font != doc.font) {
        close_string(doc);
        doc.content += "/F";
        pdf::append_integer(doc.content, g.font + 1);
        doc.content += ' ';
        pdf::append_number(doc.content, pdf::text_size(*doc.fonts));
        doc.content += " Tf\n";
        doc.font = g.font;
    }
    const double cell_units = cell_points * 1000 / pdf::text_size(*doc.fonts);
    if (g.mark) {
        set_stretch(doc, 1);
        if (g.advance != 0) adjust(doc, g.advance);
        put_code(doc, g);
    } else if (g.wide_code && g.advance > 0) {
        set_stretch(doc, cells * cell_units / g.advance);
        put_code(doc, g);
    } else {
        set_stretch(doc, 1);
        put_code(doc, g);
        const double rest = g.advance - cells * cell_units;
        if (std::fabs(rest) > 1e-3) adjust(doc, rest);
    }
}

bool is_regional(char32_t code) {
    return code >= 0x1F1E6 && code <= 0x1F1FF;
}

char32_t code_at(const unsigned char* at, int length) {
    if (at[0] < 0x80) return at[0];
    char32_t code = 0xFFFD;
    if (length == 1 || decode_utf8(at, code) != length) return 0xFFFD;
    return code;
}

// The characters of these bytes of a line.
std::u32string text_between(const unsigned char* from, const unsigned char* to) {
    std::u32string text;
    while (from < to) {
        char32_t code = *from;
        int length = 1;
        if (code >= 0x80 && (length = decode_utf8(from, code)) == 0) {
            length = 1;
            code = 0xFFFD;
        }
        text += code;
        from += length;
    }
    return text;
}

// Where the text a reader copies is these bytes of the line, not the glyphs' own.
void begin_actual_text(document& doc, const unsigned char* from, const unsigned char* to) {
    close_string(doc);
    doc.content += "/Span<</ActualText";
    pdf::append_text_string(doc.content, text_between(from, to));
    doc.content += ">>BDC\n";
}

// One paper line's text in its cells, the blanks too, as one run of glyphs from its start.
void draw_text(document& doc, const fanfoldr_pdf_line& line) {
    doc.line.assign(line.text, line.size);
    doc.line.append(4, '\0');
    const auto* at = reinterpret_cast<const unsigned char*>(doc.line.data());
    const unsigned char* end = at + line.size;
    // The next row, a leading below.
    close_string(doc);
    doc.content += "T*\n";
    int cell = 0;
    bool open_flag = false;
    while (at < end && cell < doc.columns) {
        // Most of a text: ASCII with no mark after it, in the main font already set.
        if (*at < 0x80 && at[1] < 0x80) {
            const pdf::glyph*& known = doc.ascii[*at];
            if (!known) known = &pdf::glyph_of(*doc.fonts, doc.out, *at);
            const pdf::glyph& g = *known;
            if (g.font == doc.font && !g.wide_code && g.fills_cell && doc.stretch == 1) {
                put_code(doc, g);
                ++at;
                ++cell;
                open_flag = false;
                continue;
            }
        }
        const unsigned char* from = at;
        const cell_step step = step_cells(at, end, open_flag);
        const char32_t code = code_at(at, step.length);
        at += step.length;
        if (step.cells == 0) {
            // Marks at the start of the line: set on its first cell.
            const pdf::glyph& g = pdf::glyph_of(*doc.fonts, doc.out, code);
            if (g.mark && cell > 0) draw_glyph(doc, g, 0);
            continue;
        }
        if (cell + step.cells > doc.columns) break;
        // The characters of no cells that follow stay with this one.
        const unsigned char* cluster_end = at;
        bool marked = false;
        if (*at >= 0x80) {
            bool flag = open_flag;
            for (cell_step next;
                 cluster_end < end && (next = step_cells(cluster_end, end, flag)).cells == 0;
                 cluster_end += next.length)
                marked = marked ||
                         pdf::glyph_of(*doc.fonts, doc.out, code_at(cluster_end, next.length)).mark;
        }
        cell += step.cells;
        // An emoji of two cells that is more than its character (a flag, a keycap, one that
        // U+FE0F widens) is one picture of the whole cluster, copied as all of it.
        if (step.cells == 2 && (is_regional(code) || cell_width(code) == 1)) {
            if (const pdf::glyph* picture =
                    pdf::emoji_glyph_of(*doc.fonts, doc.out, text_between(from, cluster_end))) {
                draw_glyph(doc, *picture, 2);
                while (at < cluster_end) at += step_cells(at, end, open_flag).length;
                continue;
            }
        }
        // Where marks are among them, or where no font has the character, a reader copies the
        // character and its marks as the line has them.
        const pdf::glyph& g = pdf::glyph_of(*doc.fonts, doc.out, code);
        const bool actual = marked || g.missing;
        if (actual) begin_actual_text(doc, from, cluster_end);
        draw_glyph(doc, g, step.cells);
        while (at < cluster_end) {
            const cell_step next = step_cells(at, end, open_flag);
            const pdf::glyph& mark = pdf::glyph_of(*doc.fonts, doc.out, code_at(at, next.length));
            if (mark.mark) draw_glyph(doc, mark, 0);
            at += next.length;
        }
        if (!actual) continue;
        close_string(doc);
        doc.content += "EMC\n";
    }
}

// --- The paper ----------------------------------------------------------------------------------

// An operation of the page: its operands, then its operator.
void operation(std::string& to, std::initializer_list<double> operands, const char* op) {
    pdf::append_numbers(to, operands);
    to += ' ';
    to += op;
    to += '\n';
}

// A circle of four Bézier curves.
void circle(std::string& to, double x, double y, double r) {
    const double k = r * 0.5522847;
    operation(to, {x + r, y}, "m");
    operation(to, {x + r, y + k, x + k, y + r, x, y + r}, "c");
    operation(to, {x - k, y + r, x - r, y + k, x - r, y}, "c");
    operation(to, {x - r, y - k, x - k, y - r, x, y - r}, "c");
    operation(to, {x + k, y - r, x + r, y - k, x + r, y}, "c");
}

// The paper of a sheet whose first line is paper line `first` (counted from 1): the margins'
// grey, the bars (four cyan lines, then one on grey), a feed hole on every second line, the
// edges and the rules beside the text column, and the perforations at its top and bottom. In
// the pictures' VGA colours: cyan and light grey, black and white.
int draw_paper(document& doc, std::int64_t first) {
    const double w = doc.sheet_width;
    const double h = doc.sheet_height;
    std::string paper;
    const double grey = 0xAA / 255.0;
    operation(paper, {grey, grey, grey}, "rg");
    operation(paper, {0, 0, w, h}, "re f");
    operation(paper, {0, grey, grey}, "rg");
    const double text_left = margin_cells * cell_points;
    const double text_width = doc.columns * cell_points;
    for (int row = 0; row < doc.page_lines; ++row)
        if ((first + row) % 5 != 0)
            operation(paper, {text_left, h - (row + 1) * row_points, text_width, row_points}, "re");
    paper += "f\n1 1 1 rg 0 0 0 RG\n";
    operation(paper, {edge_line / 2}, "w");
    const double hole_radius = cell_points * 0.4;
    for (int row = 0; row < doc.page_lines; ++row) {
        if ((first + row) % 2 != 0) continue;
        for (const double x : {2.5 * cell_points, (doc.columns + 7.5) * cell_points}) {
            circle(paper, x, h - (row + 0.5) * row_points, hole_radius);
            paper += "B\n";
        }
    }
    operation(paper, {edge_line}, "w");
    for (const double cells : {0.5, 4.5, doc.columns + 5.5, doc.columns + 9.5}) {
        operation(paper, {cells * cell_points, 0}, "m");
        operation(paper, {cells * cell_points, h}, "l S");
    }
    // A tear line of dashes one cell long, as the pictures draw the perforation.
    paper += '[';
    pdf::append_numbers(paper, {cell_points, cell_points});
    paper += "] ";
    operation(paper, {cell_points / 2}, "d");
    for (const double y : {edge_line / 2, h - edge_line / 2}) {
        operation(paper, {0.5 * cell_points, y}, "m");
        operation(paper, {(doc.columns + 9.5) * cell_points, y}, "l S");
    }
    std::string entries = "/Type/XObject/Subtype/Form/Resources<<>>/BBox[";
    pdf::append_numbers(entries, {0, 0, w, h});
    entries += ']';
    const int number = pdf::reserve_object(doc.out);
    pdf::stream_object(doc.out, number, entries, paper);
    return number;
}

// --- The document -------------------------------------------------------------------------------

struct paper_size {
    double width;
    double height;
};

paper_size paper_of(int paper) {
    if (paper == fanfoldr_pdf_letter) return {612, 792};
    if (paper == fanfoldr_pdf_a4) return {595.2756, 841.8898}; // 210 by 297 mm
    return {0, 0};
}

// The sheet on the paper: the orientation that lets it be largest, never larger than itself,
// centred.
void place_sheet(document& doc, int paper) {
    doc.page_width = doc.sheet_width;
    doc.page_height = doc.sheet_height;
    const paper_size size = paper_of(paper);
    if (size.width == 0) return;
    const double upright = std::min(size.width / doc.sheet_width, size.height / doc.sheet_height);
    const double turned = std::min(size.height / doc.sheet_width, size.width / doc.sheet_height);
    doc.page_width = turned > upright ? size.height : size.width;
    doc.page_height = turned > upright ? size.width : size.height;
    doc.scale = std::min(1.0, std::max(upright, turned));
    doc.left = (doc.page_width - doc.sheet_width * doc.scale) / 2;
    doc.bottom = (doc.page_height - doc.sheet_height * doc.scale) / 2;
}

// The title as the document's information gives it: a byte that is no UTF-8 (a file named in
// Latin-1) and the controls become U+FFFD, as in the web page's title, so that no reader of the
// information prints them to a terminal.
std::u32string title_of(const char* title) {
    std::u32string text;
    const auto* at = reinterpret_cast<const unsigned char*>(title);
    while (*at) {
        char32_t code = *at;
        int length = 1;
        if (code >= 0x80) {
            length = decode_utf8(at, code);
            if (length == 0) {
                length = 1;
                code = 0xFFFD;
            }
        }
        if (code < 0x20 || code == 0x7F) code = 0xFFFD;
        text += code;
        at += length;
    }
    return text;
}

int status_of(const document& doc) {
    return doc.out.failed ? fanfoldr_pdf_write_failed : fanfoldr_pdf_ok;
}

int open_document(const fanfoldr_pdf_spec* spec, fanfoldr_pdf_sink sink, void* closure,
                  fanfoldr_pdf_document** result) {
    *result = nullptr;
    if (!spec || spec->abi != FANFOLDR_PDF_ABI || spec->text_columns < 1 || spec->page_lines < 1)
        return fanfoldr_pdf_failed;
    auto doc = std::make_unique<document>();
    doc->columns = spec->text_columns;
    doc->page_lines = spec->page_lines;
    doc->sheet_width = (spec->text_columns + 2 * margin_cells) * cell_points;
    doc->sheet_height = spec->page_lines * row_points;
    place_sheet(*doc, spec->paper);
    if (spec->title) doc->title = title_of(spec->title);
    doc->fonts = pdf::open_fonts({cell_points, row_points, baseline});
    if (!doc->fonts) return fanfoldr_pdf_failed;
    if (!pdf::start_writer(doc->out, sink, closure)) return fanfoldr_pdf_no_memory;
    // The objects that every page names, numbered before the first.
    doc->catalog = pdf::reserve_object(doc->out);
    doc->pages = pdf::reserve_object(doc->out);
    doc->resources = pdf::reserve_object(doc->out);
    pdf::begin_object(doc->out, doc->catalog);
    std::string& catalog = doc->out.pending;
    catalog += "<</Type/Catalog/Pages ";
    pdf::append_reference(catalog, doc->pages);
    catalog += ">>";
    pdf::end_object(doc->out);
    *result = reinterpret_cast<fanfoldr_pdf_document*>(doc.release());
    return fanfoldr_pdf_ok;
}

int draw_page(document& doc, const fanfoldr_pdf_line* lines, std::size_t count,
              std::int64_t first_line) {
    if (first_line < 1) return fanfoldr_pdf_failed;
    if (doc.out.failed) return fanfoldr_pdf_write_failed;
    const auto phase = static_cast<std::size_t>(first_line % 10);
    if (!doc.papers[phase]) doc.papers[phase] = draw_paper(doc, first_line);
    doc.content.clear();
    doc.font = -1;
    doc.stretch = 1;
    operation(doc.content, {doc.scale, 0, 0, doc.scale, doc.left, doc.bottom}, "cm");
    doc.content += "/P";
    pdf::append_integer(doc.content, static_cast<std::int64_t>(phase));
    // The text starts a row above the first, each line a row below the one before.
    doc.content += " Do\nBT\n";
    operation(doc.content,
              {1, 0, 0, 1, margin_cells * cell_points, doc.sheet_height + row_points - baseline},
              "Tm");
    operation(doc.content, {row_points}, "TL");
    const std::size_t rows = std::min(count, static_cast<std::size_t>(doc.page_lines));
    for (std::size_t row = 0; row < rows; ++row) draw_text(doc, lines[row]);
    close_string(doc);
    doc.content += "ET\n";
    const int contents = pdf::reserve_object(doc.out);
    pdf::stream_object(doc.out, contents, "", doc.content);
    const int page = pdf::reserve_object(doc.out); // contents + 1, as the runs of pages count on
    pdf::begin_object(doc.out, page);
    std::string& p = doc.out.pending;
    p += "<</Type/Page/Parent ";
    pdf::append_reference(p, doc.pages);
    p += "/MediaBox[0 0 ";
    pdf::append_numbers(p, {doc.page_width, doc.page_height});
    p += "]/Resources ";
    pdf::append_reference(p, doc.resources);
    p += "/Contents ";
    pdf::append_reference(p, contents);
    p += ">>";
    pdf::end_object(doc.out);
    if (doc.page_runs.empty() ||
        doc.page_runs.back().first_contents + 2 * doc.page_runs.back().count != contents)
        doc.page_runs.push_back({contents, 0});
    ++doc.page_runs.back().count;
    ++doc.page_count;
    return status_of(doc);
}

// The fonts, now that the pages have used their glyphs, the objects that list the pages and
// their resources, the information and the cross-reference table.
int end_document(document& doc) {
    pdf::writer& out = doc.out;
    std::string fonts;
    if (!pdf::write_fonts(*doc.fonts, out, fonts)) return fanfoldr_pdf_failed;
    pdf::begin_object(out, doc.resources);
    out.pending += "<</ProcSet[/PDF/Text/ImageC]/Font<<" + fonts + ">>/XObject<<";
    for (std::size_t phase = 0; phase < doc.papers.size(); ++phase) {
        if (!doc.papers[phase]) continue;
        out.pending += "/P";
        pdf::append_integer(out.pending, static_cast<std::int64_t>(phase));
        out.pending += ' ';
        pdf::append_reference(out.pending, doc.papers[phase]);
    }
    out.pending += ">>>>";
    pdf::end_object(out);
    pdf::begin_object(out, doc.pages);
    out.pending += "<</Type/Pages/Count ";
    pdf::append_integer(out.pending, doc.page_count);
    out.pending += "/Kids[";
    std::int64_t listed = 0;
    for (const document::page_run& run : doc.page_runs) {
        for (int i = 0; i < run.count; ++i, ++listed) {
            pdf::append_reference(out.pending, run.first_contents + 2 * i + 1);
            out.pending += listed % 8 == 7 ? '\n' : ' ';
            pdf::flush_some(out);
        }
    }
    out.pending += "]>>";
    pdf::end_object(out);
    const int info = pdf::reserve_object(out);
    pdf::begin_object(out, info);
    out.pending += "<</Producer(fanfoldr)/Creator(fanfoldr)";
    if (!doc.title.empty()) {
        out.pending += "/Title";
        pdf::append_text_string(out.pending, doc.title);
    }
    out.pending += ">>";
    pdf::end_object(out);
    pdf::finish_writer(out, doc.catalog, info);
    return status_of(doc);
}

} // namespace

FANFOLDR_EXPORT int fanfoldr_pdf_open(const fanfoldr_pdf_spec* spec, fanfoldr_pdf_sink sink,
                                      void* closure, fanfoldr_pdf_document** document) {
    try {
        return open_document(spec, sink, closure, document);
    } catch (const std::bad_alloc&) {
        return fanfoldr_pdf_no_memory;
    } catch (...) {
        return fanfoldr_pdf_failed;
    }
}

FANFOLDR_EXPORT int fanfoldr_pdf_page(fanfoldr_pdf_document* handle, const fanfoldr_pdf_line* lines,
                                      size_t count, int64_t first_line) {
    auto* doc = reinterpret_cast<document*>(handle);
    try {
        return draw_page(*doc, lines, count, first_line);
    } catch (const std::bad_alloc&) {
        return fanfoldr_pdf_no_memory;
    } catch (...) {
        return fanfoldr_pdf_failed;
    }
}

FANFOLDR_EXPORT int fanfoldr_pdf_close(fanfoldr_pdf_document* handle) {
    auto* doc = reinterpret_cast<document*>(handle);
    if (!doc) return fanfoldr_pdf_ok;
    int status = fanfoldr_pdf_failed;
    try {
        status = doc->out.failed ? fanfoldr_pdf_write_failed : end_document(*doc);
    } catch (const std::bad_alloc&) {
        status = fanfoldr_pdf_no_memory;
    } catch (...) {
        status = fanfoldr_pdf_failed;
    }
    delete doc;
    return status;
}
