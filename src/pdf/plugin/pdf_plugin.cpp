// The sheets as a PDF: cairo's PDF surface draws the paper, and the text is set in real fonts
// found through pango, so that it can be selected and searched. Built as a library of its own
// that the program loads only for a run that makes a PDF.
#include "pdf/pdf_plugin_abi.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <glib.h>
#include <hb.h>
#include <malloc.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#define FANFOLDR_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr double cell_width = 72.0 / 10; // 10 characters an inch
constexpr double row_height = 72.0 / 6;  // 6 lines an inch
constexpr double baseline = row_height * 0.78;
constexpr int margin_cells = 5;
constexpr double edge_line = 0.75;

struct colour {
    double red, green, blue;
};
// The VGA colours of the pictures: black, cyan and light grey.
constexpr colour black{0, 0, 0};
constexpr colour cyan{0, 0xAA / 255.0, 0xAA / 255.0};
constexpr colour grey{0xAA / 255.0, 0xAA / 255.0, 0xAA / 255.0};
constexpr colour white{1, 1, 1};

void set_colour(cairo_t* cr, colour c) {
    cairo_set_source_rgb(cr, c.red, c.green, c.blue);
}

// Where a character's glyph comes from: a font of the document's list, its glyph there, the
// cells it takes and how far it sits into them.
struct glyph_source {
    int font = -1; // -1: not looked up yet
    unsigned glyph = 0;
    int cells = 1;
    double offset = 0;
};

struct document {
    fanfoldr_pdf_sink sink = nullptr;
    void* closure = nullptr;
    int columns = 0;
    int page_lines = 0;
    bool sink_failed = false;

    double sheet_width = 0;
    double sheet_height = 0;
    double scale = 1;
    double left = 0;
    double top = 0;

    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    PangoContext* context = nullptr;
    PangoLayout* layout = nullptr; // finds the fallback font of a character the first lacks
    hb_font_t* main_glyphs = nullptr;
    // The monospaced font first, at the size whose advance is one cell; then fallbacks as found,
    // one for each width their glyphs are drawn at.
    std::vector<PangoFont*> fonts;
    std::vector<cairo_scaled_font_t*> scaled;
    std::vector<double> stretch;
    std::vector<glyph_source> plane0 = std::vector<glyph_source>(0x10000);
    std::unordered_map<char32_t, glyph_source> beyond;
    // One drawing of the paper for each of the ten places a sheet can start in the bars' and
    // holes' rhythm, drawn once and placed on every sheet that starts there.
    std::array<cairo_surface_t*, 10> papers{};

    std::vector<cairo_glyph_t> glyphs;
    std::vector<cairo_text_cluster_t> clusters;
    std::string text;
    int text_font = -1;
};

cairo_status_t write_to_sink(void* closure, const unsigned char* data, unsigned int length) {
    auto* doc = static_cast<document*>(closure);
    if (doc->sink_failed) return CAIRO_STATUS_WRITE_ERROR;
    if (doc->sink(doc->closure, data, length) != 0) {
        doc->sink_failed = true;
        return CAIRO_STATUS_WRITE_ERROR;
    }
    return CAIRO_STATUS_SUCCESS;
}

int status_of(document& doc, cairo_status_t status) {
    if (doc.sink_failed) return fanfoldr_pdf_write_failed;
    if (status == CAIRO_STATUS_SUCCESS) return fanfoldr_pdf_ok;
    if (status == CAIRO_STATUS_NO_MEMORY) return fanfoldr_pdf_no_memory;
    if (status == CAIRO_STATUS_WRITE_ERROR) return fanfoldr_pdf_write_failed;
    return fanfoldr_pdf_failed;
}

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
void place_sheet(document& doc, int paper, double& page_width, double& page_height) {
    page_width = doc.sheet_width;
    page_height = doc.sheet_height;
    const paper_size size = paper_of(paper);
    if (size.width == 0) return;
    const double upright = std::min(size.width / doc.sheet_width, size.height / doc.sheet_height);
    const double turned = std::min(size.height / doc.sheet_width, size.width / doc.sheet_height);
    page_width = turned > upright ? size.height : size.width;
    page_height = turned > upright ? size.width : size.height;
    doc.scale = std::min(1.0, std::max(upright, turned));
    doc.left = (page_width - doc.sheet_width * doc.scale) / 2;
    doc.top = (page_height - doc.sheet_height * doc.scale) / 2;
}

// A font face at this size, its glyphs widened by stretch, unhinted as a page needs them.
cairo_scaled_font_t* scaled_font(cairo_font_face_t* face, double size, double stretch) {
    cairo_matrix_t matrix;
    cairo_matrix_t device;
    cairo_matrix_init_scale(&matrix, size * stretch, size);
    cairo_matrix_init_identity(&device);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_scaled_font_t* scaled = cairo_scaled_font_create(face, &matrix, &device, options);
    cairo_font_options_destroy(options);
    return scaled;
}

double font_size(cairo_scaled_font_t* scaled) {
    cairo_matrix_t matrix;
    cairo_scaled_font_get_font_matrix(scaled, &matrix);
    return matrix.yy;
}

// The monospaced font at the size that makes its advance exactly one cell, so that a line of
// text is one run of glyphs with no adjustment between them.
bool load_main_font(document& doc) {
    PangoFontDescription* description =
        pango_font_description_from_string("DejaVu Sans Mono, Noto Sans Mono, monospace");
    pango_font_description_set_absolute_size(description, 12 * PANGO_SCALE);
    PangoFont* font =
        pango_font_map_load_font(pango_context_get_font_map(doc.context), doc.context, description);
    bool found = false;
    if (font) {
        hb_font_t* shaped = pango_font_get_hb_font(font);
        hb_codepoint_t zero = 0;
        hb_font_t* unscaled = shaped ? hb_font_create(hb_font_get_face(shaped)) : nullptr;
        if (unscaled && hb_font_get_nominal_glyph(unscaled, '0', &zero)) {
            const double advance = hb_font_get_glyph_h_advance(unscaled, zero);
            const double units = hb_face_get_upem(hb_font_get_face(shaped));
            if (advance > 0) {
                const double size = cell_width * units / advance;
                cairo_scaled_font_t* scaled =
                    scaled_font(cairo_scaled_font_get_font_face(
                                    pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(font))),
                                size, 1);
                doc.fonts.push_back(font);
                doc.scaled.push_back(scaled);
                doc.stretch.push_back(1);
                doc.main_glyphs = hb_font_reference(shaped);
                // The fallbacks are looked up at the same size.
                pango_font_description_set_absolute_size(description, size * PANGO_SCALE);
                found = cairo_scaled_font_status(scaled) == CAIRO_STATUS_SUCCESS;
            }
        }
        if (unscaled) hb_font_destroy(unscaled);
        if (!found && doc.fonts.empty()) g_object_unref(font);
    }
    doc.layout = pango_layout_new(doc.context);
    pango_layout_set_font_description(doc.layout, description);
    pango_font_description_free(description);
    return found;
}

int cells_of(char32_t code) {
    if (g_unichar_iszerowidth(code)) return 0;
    return g_unichar_iswide(code) ? 2 : 1;
}

// A character the monospaced font lacks, as pango would set it: from the font that has it.
glyph_source find_fallback(document& doc, char32_t code, int cells) {
    glyph_source source{0, 0, cells, 0}; // the font's own mark for a character no font has
    char bytes[8];
    const int size = g_unichar_to_utf8(code, bytes);
    pango_layout_set_text(doc.layout, bytes, size);
    PangoLayoutLine* line = pango_layout_get_line_readonly(doc.layout, 0);
    if (!line || !line->runs) return source;
    const auto* run = static_cast<const PangoGlyphItem*>(line->runs->data);
    if (!run->glyphs || run->glyphs->num_glyphs < 1 || !run->item->analysis.font) return source;
    const PangoGlyphInfo& info = run->glyphs->glyphs[0];
    if ((info.glyph & PANGO_GLYPH_UNKNOWN_FLAG) != 0 || info.glyph == PANGO_GLYPH_EMPTY)
        return source;
    PangoFont* font = run->item->analysis.font;
    const double advance = static_cast<double>(info.geometry.width) / PANGO_SCALE;
    // Widened or narrowed to fill the character's cells: a reader of the text then sees no gap
    // between two wide characters that was not in the line.
    const double stretch = advance > 0 && cells > 0 ? cells * cell_width / advance : 1;
    std::size_t known = 1;
    while (known < doc.fonts.size() &&
           (doc.fonts[known] != font || std::fabs(doc.stretch[known] - stretch) > 1e-3))
        ++known;
    if (known == doc.fonts.size()) {
        cairo_scaled_font_t* scaled = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(font));
        if (!scaled) return source;
        doc.fonts.push_back(static_cast<PangoFont*>(g_object_ref(font)));
        doc.scaled.push_back(
            scaled_font(cairo_scaled_font_get_font_face(scaled), font_size(scaled), stretch));
        doc.stretch.push_back(stretch);
    }
    source.font = static_cast<int>(known);
    source.glyph = info.glyph;
    const double width = advance * doc.stretch[static_cast<std::size_t>(source.font)];
    source.offset = std::max(0.0, (cells * cell_width - width) / 2);
    return source;
}

const glyph_source& glyph_of(document& doc, char32_t code) {
    glyph_source& entry = code < 0x10000 ? doc.plane0[code] : doc.beyond[code];
    if (entry.font >= 0) return entry;
    const int cells = cells_of(code);
    hb_codepoint_t glyph = 0;
    if (hb_font_get_nominal_glyph(doc.main_glyphs, code, &glyph))
        entry = {0, glyph, cells, cells == 2 ? cell_width / 2 : 0};
    else
        entry = find_fallback(doc, code, cells);
    return entry;
}

// The next character of a line; a byte that is no UTF-8 is U+FFFD.
char32_t next_character(const unsigned char*& at, const unsigned char* end) {
    const unsigned char lead = *at;
    int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || end - at < length) {
        ++at;
        return 0xFFFD;
    }
    if (length == 1) return *at++;
    const gunichar code =
        g_utf8_get_char_validated(reinterpret_cast<const char*>(at), static_cast<gssize>(length));
    if (code == static_cast<gunichar>(-1) || code == static_cast<gunichar>(-2)) {
        ++at;
        return 0xFFFD;
    }
    at += length;
    return code;
}

void flush_text(document& doc) {
    if (doc.glyphs.empty()) return;
    cairo_set_scaled_font(doc.cr, doc.scaled[static_cast<std::size_t>(doc.text_font)]);
    cairo_show_text_glyphs(doc.cr, doc.text.data(), static_cast<int>(doc.text.size()),
                           doc.glyphs.data(), static_cast<int>(doc.glyphs.size()),
                           doc.clusters.data(), static_cast<int>(doc.clusters.size()),
                           static_cast<cairo_text_cluster_flags_t>(0));
    doc.glyphs.clear();
    doc.clusters.clear();
    doc.text.clear();
}

// One paper line's text in its cells. Blanks draw nothing: the places of the glyphs keep the
// gaps, which a reader of the text gives back as blanks.
void draw_text(document& doc, const fanfoldr_pdf_line& line, int row) {
    const auto* at = reinterpret_cast<const unsigned char*>(line.text);
    const unsigned char* end = at + line.size;
    const double y = row * row_height + baseline;
    int cell = 0;
    while (at < end && cell < doc.columns) {
        const unsigned char* from = at;
        const char32_t code = next_character(at, end);
        if (code == ' ' || code == 0xA0) {
            ++cell;
            continue;
        }
        const glyph_source& source = glyph_of(doc, code);
        // A mark sits on the character before it.
        const int place = source.cells == 0 && cell > 0 ? cell - 1 : cell;
        if (source.font != doc.text_font) {
            flush_text(doc);
            doc.text_font = source.font;
        }
        doc.glyphs.push_back(
            {source.glyph, (margin_cells + place) * cell_width + source.offset, y});
        doc.clusters.push_back({static_cast<int>(at - from), 1});
        doc.text.append(reinterpret_cast<const char*>(from), static_cast<std::size_t>(at - from));
        cell += source.cells;
    }
}

void line_between(cairo_t* cr, double x0, double y0, double x1, double y1) {
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_stroke(cr);
}

// The paper of a sheet whose first line is paper line `first` (counted from 1): the margins'
// grey, the bars (four cyan lines, then one on grey), a feed hole on every second line, the
// edges and the rules beside the text column, and the perforations at its top and bottom.
cairo_surface_t* draw_paper(const document& doc, std::int64_t first) {
    cairo_rectangle_t extents{0, 0, doc.sheet_width, doc.sheet_height};
    cairo_surface_t* paper = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
    cairo_t* cr = cairo_create(paper);
    set_colour(cr, grey);
    cairo_rectangle(cr, 0, 0, doc.sheet_width, doc.sheet_height);
    cairo_fill(cr);
    const double text_left = margin_cells * cell_width;
    const double text_width = doc.columns * cell_width;
    set_colour(cr, cyan);
    for (int row = 0; row < doc.page_lines; ++row)
        if ((first + row) % 5 != 0)
            cairo_rectangle(cr, text_left, row * row_height, text_width, row_height);
    cairo_fill(cr);
    const double hole_radius = cell_width * 0.4;
    const std::array<double, 2> hole_x{2.5 * cell_width, (doc.columns + 7.5) * cell_width};
    cairo_set_line_width(cr, edge_line / 2);
    for (int row = 0; row < doc.page_lines; ++row) {
        if ((first + row) % 2 != 0) continue;
        for (const double x : hole_x) {
            cairo_new_sub_path(cr);
            cairo_arc(cr, x, (row + 0.5) * row_height, hole_radius, 0, 2 * G_PI);
            set_colour(cr, white);
            cairo_fill_preserve(cr);
            set_colour(cr, black);
            cairo_stroke(cr);
        }
    }
    set_colour(cr, black);
    cairo_set_line_width(cr, edge_line);
    for (const double cells : {0.5, 4.5, doc.columns + 5.5, doc.columns + 9.5})
        line_between(cr, cells * cell_width, 0, cells * cell_width, doc.sheet_height);
    // A tear line of dashes one cell long, as the pictures draw the perforation.
    const std::array<double, 2> dash{cell_width, cell_width};
    cairo_set_dash(cr, dash.data(), 2, cell_width / 2);
    for (const double y : {edge_line / 2, doc.sheet_height - edge_line / 2})
        line_between(cr, 0.5 * cell_width, y, (doc.columns + 9.5) * cell_width, y);
    cairo_destroy(cr);
    return paper;
}

void free_document(document* doc) {
    for (cairo_surface_t* paper : doc->papers)
        if (paper) cairo_surface_destroy(paper);
    for (cairo_scaled_font_t* scaled : doc->scaled) cairo_scaled_font_destroy(scaled);
    for (PangoFont* font : doc->fonts) g_object_unref(font);
    if (doc->main_glyphs) hb_font_destroy(doc->main_glyphs);
    if (doc->layout) g_object_unref(doc->layout);
    if (doc->context) g_object_unref(doc->context);
    delete doc;
}

int open_document(const fanfoldr_pdf_spec* spec, fanfoldr_pdf_sink sink, void* closure,
                  fanfoldr_pdf_document** result) {
    *result = nullptr;
    if (!spec || spec->abi != FANFOLDR_PDF_ABI || spec->text_columns < 1 || spec->page_lines < 1)
        return fanfoldr_pdf_failed;
    // cairo records each page in blocks it frees again at the next: kept by the allocator, they
    // cost no page faults the next time, and the memory stays that of a page.
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
    auto* doc = new document;
    doc->sink = sink;
    doc->closure = closure;
    doc->columns = spec->text_columns;
    doc->page_lines = spec->page_lines;
    doc->sheet_width = (spec->text_columns + 2 * margin_cells) * cell_width;
    doc->sheet_height = spec->page_lines * row_height;
    double page_width = 0;
    double page_height = 0;
    place_sheet(*doc, spec->paper, page_width, page_height);

    doc->context = pango_font_map_create_context(pango_cairo_font_map_get_default());
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(doc->context, options);
    cairo_font_options_destroy(options);
    pango_cairo_context_set_resolution(doc->context, 72);
    if (!load_main_font(*doc)) {
        free_document(doc);
        return fanfoldr_pdf_failed;
    }
    doc->surface = cairo_pdf_surface_create_for_stream(write_to_sink, doc, page_width, page_height);
    cairo_pdf_surface_set_metadata(doc->surface, CAIRO_PDF_METADATA_CREATOR, "fanfoldr");
    if (spec->title) {
        // A name that is no UTF-8 (a file named in Latin-1) would leave the whole document in
        // error: its bytes that are none become U+FFFD. So do its controls, as in the web page's
        // title, so that no reader of the document's information prints them to a terminal.
        gchar* valid = g_utf8_make_valid(spec->title, -1);
        GString* title = g_string_new(nullptr);
        for (const gchar* c = valid; *c; ++c) {
            const auto byte = static_cast<unsigned char>(*c);
            if (byte < 0x20 || byte == 0x7F)
                g_string_append(title, "\xEF\xBF\xBD");
            else
                g_string_append_c(title, *c);
        }
        g_free(valid);
        cairo_pdf_surface_set_metadata(doc->surface, CAIRO_PDF_METADATA_TITLE, title->str);
        g_string_free(title, TRUE);
    }
    doc->cr = cairo_create(doc->surface);
    const int status = status_of(*doc, cairo_status(doc->cr));
    if (status != fanfoldr_pdf_ok) {
        cairo_destroy(doc->cr);
        cairo_surface_destroy(doc->surface);
        free_document(doc);
        return status;
    }
    *result = reinterpret_cast<fanfoldr_pdf_document*>(doc);
    return fanfoldr_pdf_ok;
}

int draw_page(document& doc, const fanfoldr_pdf_line* lines, std::size_t count,
              std::int64_t first_line) {
    if (first_line < 1) return fanfoldr_pdf_failed;
    const auto phase = static_cast<std::size_t>(first_line % 10);
    if (!doc.papers[phase]) doc.papers[phase] = draw_paper(doc, first_line);
    cairo_t* cr = doc.cr;
    cairo_save(cr);
    cairo_translate(cr, doc.left, doc.top);
    cairo_scale(cr, doc.scale, doc.scale);
    cairo_set_source_surface(cr, doc.papers[phase], 0, 0);
    cairo_paint(cr);
    set_colour(cr, black);
    doc.text_font = -1;
    const std::size_t rows = std::min(count, static_cast<std::size_t>(doc.page_lines));
    for (std::size_t row = 0; row < rows; ++row) draw_text(doc, lines[row], static_cast<int>(row));
    flush_text(doc);
    cairo_restore(cr);
    cairo_show_page(cr);
    return status_of(doc, cairo_status(cr));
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
    cairo_destroy(doc->cr);
    cairo_surface_finish(doc->surface);
    const int status = status_of(*doc, cairo_surface_status(doc->surface));
    cairo_surface_destroy(doc->surface);
    free_document(doc);
    return status;
}
