#include "pdf_fonts.hpp"

#include "base/cell_width.hpp"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>

#include <algorithm>
#include <array>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace fanfoldr::pdf {

namespace {

// A face of a font file, opened once.
struct face_file {
    std::string path;
    int index = 0;
    hb_blob_t* blob = nullptr;
    hb_face_t* face = nullptr;
    hb_font_t* font = nullptr;
    unsigned units = 1000; // per em
    unsigned glyphs = 0;
    bool cff = false;
    bool colour = false;
    std::string name; // PostScript's
    int resource = -1;
};

// An emoji's picture, drawn once, and the characters it stands for.
struct picture_glyph {
    unsigned glyph = 0;
    std::u32string text;
    int image = 0; // its image object, 0 for none
    double width = 0, height = 0;
};

// A font of the document: a subset of a face, or one of pictures (at most 255 of them: a
// byte a code).
struct font_resource {
    int face = -1;
    bool pictures = false;
    std::vector<bool> used; // by glyph
    // The main font's ASCII is a byte a character, the code its own (a page's text is mostly
    // that, and half its size so): the glyphs of the codes below 80 hex, by code. Every other
    // glyph is two bytes, 8000 hex above its number.
    bool short_ascii = false;
    std::array<std::uint16_t, 0x80> ascii{};
    std::unordered_map<std::uint16_t, std::u32string> text;
    std::vector<picture_glyph> glyphs; // code 1 first
};

constexpr std::size_t max_pictures = 255;

} // namespace

struct font_set {
    cell_box cell{};
    double size = 12;
    double cell_units = 600; // one cell in thousandths of the size
    FcConfig* config = nullptr;
    FcPattern* pattern = nullptr;   // the main font's request, from which fallbacks are sorted
    FcFontSet* fallbacks = nullptr; // sorted on the first character the main font lacks
    bool sorted = false;
    std::vector<face_file> faces;
    std::vector<font_resource> resources;
    bool emoji_sought = false;
    int emoji_face = -1;
    FT_Library freetype = nullptr;
    FT_Face emoji_outlines = nullptr;
    int picture_resource = -1;
    // The glyphs of the first plane in blocks of 256, each made on its first character.
    std::array<std::unique_ptr<std::array<glyph, 0x100>>, 0x100> plane0;
    std::unordered_map<char32_t, glyph> beyond;
    std::unordered_map<std::u32string, glyph> emoji_forms; // by cluster; none: font -1
    std::unordered_map<unsigned, glyph> pictures;          // by the emoji font's glyph
    hb_buffer_t* buffer = nullptr;
};

void font_set_deleter::operator()(font_set* fonts) const {
    for (face_file& face : fonts->faces) {
        hb_font_destroy(face.font);
        hb_face_destroy(face.face);
        hb_blob_destroy(face.blob);
    }
    if (fonts->buffer) hb_buffer_destroy(fonts->buffer);
    if (fonts->emoji_outlines) FT_Done_Face(fonts->emoji_outlines);
    if (fonts->freetype) FT_Done_FreeType(fonts->freetype);
    if (fonts->fallbacks) FcFontSetDestroy(fonts->fallbacks);
    if (fonts->pattern) FcPatternDestroy(fonts->pattern);
    if (fonts->config) FcConfigDestroy(fonts->config);
    delete fonts;
}

namespace {

// The face at this file and index, opened on first use; -1 when it cannot be read.
int face_at(font_set& fonts, const char* path, int index) {
    for (std::size_t i = 0; i < fonts.faces.size(); ++i)
        if (fonts.faces[i].path == path && fonts.faces[i].index == index)
            return static_cast<int>(i);
    face_file face;
    face.path = path;
    face.index = index;
    errno = 0;
    face.blob = hb_blob_create_from_file_or_fail(path);
    // A font that memory cannot hold is a failure of the run, not a font that is not there.
    if (!face.blob && errno == ENOMEM) throw std::bad_alloc();
    if (!face.blob) return -1;
    face.face = hb_face_create(face.blob, static_cast<unsigned>(index));
    face.units = hb_face_get_upem(face.face);
    face.glyphs = hb_face_get_glyph_count(face.face);
    if (face.glyphs == 0 || face.glyphs > 0x10000) {
        hb_face_destroy(face.face);
        hb_blob_destroy(face.blob);
        return -1;
    }
    face.font = hb_font_create(face.face);
    hb_font_set_scale(face.font, static_cast<int>(face.units), static_cast<int>(face.units));
    hb_blob_t* cff = hb_face_reference_table(face.face, HB_TAG('C', 'F', 'F', ' '));
    face.cff = hb_blob_get_length(cff) > 0;
    hb_blob_destroy(cff);
    face.colour = hb_ot_color_has_png(face.face) != 0;
    char name[128];
    unsigned length = sizeof name;
    if (hb_ot_name_get_utf8(face.face, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &length,
                            name) > 0)
        face.name.assign(name, length);
    // A name goes into the document as a name object: only what needs no escape.
    std::erase_if(face.name, [](char c) {
        return c <= ' ' || c > '~' || std::strchr("()<>[]{}/%#", c) != nullptr;
    });
    if (face.name.empty()) face.name = "Font";
    fonts.faces.push_back(std::move(face));
    return static_cast<int>(fonts.faces.size() - 1);
}

using pattern_handle = std::unique_ptr<FcPattern, void (*)(FcPattern*)>;

// The best match of fontconfig for this request, opened.
int matched_face(font_set& fonts, FcPattern* request) {
    FcConfigSubstitute(fonts.config, request, FcMatchPattern);
    FcDefaultSubstitute(request);
    FcResult result = FcResultNoMatch;
    const pattern_handle match(FcFontMatch(fonts.config, request, &result), FcPatternDestroy);
    FcChar8* file = nullptr;
    int index = 0;
    if (!match || FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch) return -1;
    FcPatternGetInteger(match.get(), FC_INDEX, 0, &index);
    return face_at(fonts, reinterpret_cast<const char*>(file), index);
}

int resource_of(font_set& fonts, int face) {
    face_file& file = fonts.faces[static_cast<std::size_t>(face)];
    if (file.resource < 0) {
        font_resource resource;
        resource.face = face;
        resource.used.assign(file.glyphs, false);
        resource.used[0] = true;
        fonts.resources.push_back(std::move(resource));
        file.resource = static_cast<int>(fonts.resources.size() - 1);
    }
    return file.resource;
}

// The glyph of a character in this face, 0 when it has none.
unsigned glyph_in(const face_file& face, char32_t code) {
    hb_codepoint_t glyph = 0;
    return hb_font_get_nominal_glyph(face.font, code, &glyph) ? glyph : 0;
}

glyph outline_glyph(font_set& fonts, int face, unsigned id, std::u32string_view text) {
    face_file& file = fonts.faces[static_cast<std::size_t>(face)];
    const int resource = resource_of(fonts, face);
    font_resource& font = fonts.resources[static_cast<std::size_t>(resource)];
    font.used[id] = true;
    glyph g;
    g.font = static_cast<std::int16_t>(resource);
    g.code = static_cast<std::uint16_t>(id);
    if (font.short_ascii) {
        if (text.size() == 1 && text[0] < 0x80) {
            g.code = static_cast<std::uint16_t>(text[0]);
            g.wide_code = false;
            font.ascii[text[0]] = static_cast<std::uint16_t>(id);
        } else {
            g.code = static_cast<std::uint16_t>(0x8000 | id);
        }
    }
    font.text.try_emplace(g.code, text);
    g.advance =
        static_cast<float>(hb_font_get_glyph_h_advance(file.font, id) * 1000.0 / file.units);
    g.fills_cell = std::fabs(g.advance - fonts.cell_units) < 1e-3;
    return g;
}

// The emoji's picture, with the alpha apart: a PDF image and its soft mask.
int draw_picture(font_set& fonts, writer& out, unsigned id, picture_glyph& picture) {
    if (!fonts.emoji_outlines) return 0;
    FT_Face face = fonts.emoji_outlines;
    const FT_Error error = FT_Load_Glyph(face, id, FT_LOAD_COLOR);
    if (error == FT_Err_Out_Of_Memory) throw std::bad_alloc();
    if (error != 0) return 0;
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_BGRA || bitmap.width == 0 || bitmap.rows == 0) return 0;
    std::string rgb;
    std::string alpha;
    rgb.reserve(std::size_t{bitmap.width} * bitmap.rows * 3);
    alpha.reserve(std::size_t{bitmap.width} * bitmap.rows);
    for (unsigned row = 0; row < bitmap.rows; ++row) {
        const unsigned char* at = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
        for (unsigned x = 0; x < bitmap.width; ++x, at += 4) {
            const unsigned a = at[3];
            // FreeType's colours are premultiplied.
            const auto channel = [a](unsigned c) {
                return static_cast<char>(a == 0 ? 0 : std::min(255u, (c * 255 + a / 2) / a));
            };
            rgb += channel(at[2]);
            rgb += channel(at[1]);
            rgb += channel(at[0]);
            alpha += static_cast<char>(a);
        }
    }
    std::string entries = "/Type/XObject/Subtype/Image/BitsPerComponent 8/Width ";
    append_integer(entries, bitmap.width);
    entries += "/Height ";
    append_integer(entries, bitmap.rows);
    const int mask = reserve_object(out);
    stream_object(out, mask, entries + "/ColorSpace/DeviceGray", alpha);
    const int image = reserve_object(out);
    std::string colour = entries + "/ColorSpace/DeviceRGB/SMask ";
    append_reference(colour, mask);
    stream_object(out, image, colour, rgb);
    picture.width = bitmap.width;
    picture.height = bitmap.rows;
    return image;
}

// The emoji font's glyph as a picture glyph, drawn on its first use.
glyph picture_glyph_of(font_set& fonts, writer& out, unsigned id, std::u32string_view text) {
    if (const auto known = fonts.pictures.find(id); known != fonts.pictures.end())
        return known->second;
    if (fonts.picture_resource < 0 ||
        fonts.resources[static_cast<std::size_t>(fonts.picture_resource)].glyphs.size() ==
            max_pictures) {
        font_resource resource;
        resource.pictures = true;
        fonts.resources.push_back(std::move(resource));
        fonts.picture_resource = static_cast<int>(fonts.resources.size() - 1);
    }
    font_resource& font = fonts.resources[static_cast<std::size_t>(fonts.picture_resource)];
    picture_glyph picture;
    picture.glyph = id;
    picture.text = text;
    picture.image = draw_picture(fonts, out, id, picture);
    font.glyphs.push_back(std::move(picture));
    glyph g;
    g.font = static_cast<std::int16_t>(fonts.picture_resource);
    g.wide_code = false;
    g.code = static_cast<std::uint16_t>(font.glyphs.size());
    g.advance = static_cast<float>(2 * fonts.cell_units);
    fonts.pictures.emplace(id, g);
    return g;
}

bool is_mark(char32_t code) {
    switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), code)) {
    case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
        return true;
    default:
        return false;
    }
}

void sort_fallbacks(font_set& fonts) {
    fonts.sorted = true;
    FcConfigSubstitute(fonts.config, fonts.pattern, FcMatchPattern);
    FcDefaultSubstitute(fonts.pattern);
    FcResult result = FcResultNoMatch;
    fonts.fallbacks = FcFontSort(fonts.config, fonts.pattern, FcTrue, nullptr, &result);
}

// The first font of the sorted fallbacks that has the character, colour ones only for an emoji.
int fallback_face(font_set& fonts, char32_t code, bool colour) {
    if (!fonts.sorted) sort_fallbacks(fonts);
    if (!fonts.fallbacks) return -1;
    for (int i = 0; i < fonts.fallbacks->nfont; ++i) {
        FcPattern* font = fonts.fallbacks->fonts[i];
        FcCharSet* characters = nullptr;
        if (FcPatternGetCharSet(font, FC_CHARSET, 0, &characters) != FcResultMatch ||
            !FcCharSetHasChar(characters, code))
            continue;
        FcBool is_colour = FcFalse;
        FcPatternGetBool(font, FC_COLOR, 0, &is_colour);
        if ((is_colour != FcFalse) != colour) continue;
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) continue;
        FcPatternGetInteger(font, FC_INDEX, 0, &index);
        const int face = face_at(fonts, reinterpret_cast<const char*>(file), index);
        if (face >= 0 && glyph_in(fonts.faces[static_cast<std::size_t>(face)], code) != 0)
            return face;
    }
    return -1;
}

// The colour emoji font, opened on the first character that may be one of its pictures (a text
// without one never reads it); -1 when there is none.
int emoji_face(font_set& fonts) {
    if (fonts.emoji_sought) return fonts.emoji_face;
    fonts.emoji_sought = true;
    if (const pattern_handle emoji(FcPatternCreate(), FcPatternDestroy); emoji) {
        FcPatternAddString(emoji.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>("emoji"));
        FcPatternAddBool(emoji.get(), FC_COLOR, FcTrue);
        const int found = matched_face(fonts, emoji.get());
        if (found > 0 && fonts.faces[static_cast<std::size_t>(found)].colour) {
            fonts.emoji_face = found;
            const face_file& file = fonts.faces[static_cast<std::size_t>(found)];
            // Its pictures come at fixed sizes: the first (the only one) is taken.
            FT_Error error = FT_Init_FreeType(&fonts.freetype);
            if (error == 0)
                error = FT_New_Face(fonts.freetype, file.path.c_str(), file.index,
                                    &fonts.emoji_outlines);
            if (error == FT_Err_Out_Of_Memory) throw std::bad_alloc();
            if (error == 0 && fonts.emoji_outlines->num_fixed_sizes > 0)
                FT_Select_Size(fonts.emoji_outlines, 0);
        }
    }
    return fonts.emoji_face;
}

glyph look_up(font_set& fonts, writer& out, char32_t code) {
    const std::u32string_view text(&code, 1);
    const bool wide = cell_width(code) == 2;
    if (wide && emoji_face(fonts) >= 0) {
        const unsigned id = glyph_in(fonts.faces[static_cast<std::size_t>(fonts.emoji_face)], code);
        if (id != 0) return picture_glyph_of(fonts, out, id, text);
    }
    glyph g;
    if (const unsigned id = glyph_in(fonts.faces[0], code); id != 0) {
        g = outline_glyph(fonts, 0, id, text);
    } else if (const int face = fallback_face(fonts, code, false); face >= 0) {
        g = outline_glyph(fonts, face, glyph_in(fonts.faces[static_cast<std::size_t>(face)], code),
                          text);
    } else if (emoji_face(fonts) >= 0 &&
               glyph_in(fonts.faces[static_cast<std::size_t>(fonts.emoji_face)], code) != 0) {
        return picture_glyph_of(
            fonts, out, glyph_in(fonts.faces[static_cast<std::size_t>(fonts.emoji_face)], code),
            text);
    } else {
        // No font has it: the main font's mark for a missing glyph, in its cells, which a
        // reader that takes no text from the page's marks copies as U+FFFD.
        g = outline_glyph(fonts, 0, 0, U"\uFFFD");
        g.missing = true;
    }
    g.mark = is_mark(code);
    return g;
}

// fontconfig takes a cache that it cannot map for a missing one, scans the fonts again with the
// little memory left and writes what it found in the cache's place, for every later program:
// a run under a tight limit of address space stops before fontconfig starts.
constexpr std::uint64_t fontconfig_room = 24 << 20;

bool room_for_fontconfig() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
    std::uint64_t pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%" SCNu64, &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    const auto used = pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    return limit.rlim_cur >= used + fontconfig_room;
}

} // namespace

fonts_handle open_fonts(cell_box cell) {
    if (!room_for_fontconfig()) throw std::bad_alloc();
    fonts_handle fonts(new font_set);
    fonts->cell = cell;
    fonts->config = FcInitLoadConfigAndFonts();
    if (!fonts->config) return nullptr;
    fonts->pattern = FcPatternCreate();
    if (!fonts->pattern) return nullptr;
    for (const char* family : {"DejaVu Sans Mono", "Noto Sans Mono", "monospace"})
        FcPatternAddString(fonts->pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    const pattern_handle request(FcPatternDuplicate(fonts->pattern), FcPatternDestroy);
    if (!request || matched_face(*fonts, request.get()) != 0) return nullptr;
    const face_file& face = fonts->faces[0];
    // A font of colour pictures alone (all that some systems may match) has no outlines to
    // embed as the text's font: a reader could not show the document.
    if (face.colour) return nullptr;
    const unsigned zero = glyph_in(face, '0');
    const double advance = zero ? hb_font_get_glyph_h_advance(face.font, zero) : 0;
    if (advance <= 0) return nullptr;
    fonts->size = cell.width * face.units / advance;
    fonts->cell_units = cell.width * 1000 / fonts->size;
    fonts->resources[static_cast<std::size_t>(resource_of(*fonts, 0))].short_ascii =
        face.glyphs <= 0x8000;

    return fonts;
}

double text_size(const font_set& fonts) {
    return fonts.size;
}

const glyph& glyph_of(font_set& fonts, writer& out, char32_t code) {
    glyph* entry = nullptr;
    if (code < 0x10000) {
        auto& block = fonts.plane0[code >> 8];
        if (!block) block = std::make_unique<std::array<glyph, 0x100>>();
        entry = &(*block)[code & 0xFF];
    } else {
        entry = &fonts.beyond[code];
    }
    if (entry->font < 0) *entry = look_up(fonts, out, code);
    return *entry;
}

const glyph* emoji_glyph_of(font_set& fonts, writer& out, std::u32string_view cluster) {
    if (emoji_face(fonts) < 0) return nullptr;
    const auto known = fonts.emoji_forms.find(std::u32string(cluster));
    if (known != fonts.emoji_forms.end()) return known->second.font < 0 ? nullptr : &known->second;
    const face_file& face = fonts.faces[static_cast<std::size_t>(fonts.emoji_face)];
    // A flag, a keycap, an emoji of the selector: one glyph of the font's, its characters
    // shaped together.
    if (!fonts.buffer) fonts.buffer = hb_buffer_create();
    hb_buffer_clear_contents(fonts.buffer);
    hb_buffer_add_utf32(fonts.buffer, reinterpret_cast<const std::uint32_t*>(cluster.data()),
                        static_cast<int>(cluster.size()), 0, static_cast<int>(cluster.size()));
    hb_buffer_guess_segment_properties(fonts.buffer);
    hb_shape(face.font, fonts.buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* shaped = hb_buffer_get_glyph_infos(fonts.buffer, &count);
    glyph g;
    if (count == 1 && shaped[0].codepoint != 0)
        g = picture_glyph_of(fonts, out, shaped[0].codepoint, cluster);
    const glyph& kept = fonts.emoji_forms.emplace(std::u32string(cluster), g).first->second;
    return kept.font < 0 ? nullptr : &kept;
}

namespace {

std::int16_t read_int16(const char* at) {
    return static_cast<std::int16_t>(static_cast<unsigned char>(at[0]) << 8 |
                                     static_cast<unsigned char>(at[1]));
}

// The tag of a subset: six capitals that differ from one set of glyphs to another.
std::string subset_tag(const font_resource& font, int number) {
    std::uint32_t hash = 2166136261u ^ static_cast<std::uint32_t>(number);
    for (std::size_t i = 0; i < font.used.size(); ++i)
        if (font.used[i]) hash = (hash ^ static_cast<std::uint32_t>(i)) * 16777619u;
    std::string tag;
    for (int i = 0; i < 6; ++i, hash /= 26) tag += static_cast<char>('A' + hash % 26);
    return tag + "+";
}

void append_hex4(std::string& to, unsigned value) {
    static constexpr char hex[] = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4) to += hex[(value >> shift) & 0xF];
}

void append_utf16(std::string& to, std::u32string_view text) {
    for (const char32_t c : text) {
        if (c < 0x10000) {
            append_hex4(to, c);
        } else {
            append_hex4(to, 0xD800 + ((c - 0x10000) >> 10));
            append_hex4(to, 0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
}

// What the codes of a font say as text, for a reader that copies it.
int write_to_unicode(writer& out, std::vector<std::pair<unsigned, std::u32string>> codes,
                     std::string_view codespace, unsigned short_below) {
    std::string cmap = "/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                       "/CIDSystemInfo<</Registry(Adobe)/Ordering(UCS)/Supplement 0>>def\n"
                       "/CMapName/Adobe-Identity-UCS def\n/CMapType 2 def\n"
                       "";
    cmap += codespace;
    std::erase_if(codes, [](const auto& code) { return code.second.empty(); });
    for (std::size_t from = 0; from < codes.size(); from += 100) {
        const std::size_t to = std::min(codes.size(), from + 100);
        append_integer(cmap, static_cast<std::int64_t>(to - from));
        cmap += " beginbfchar\n";
        for (std::size_t i = from; i < to; ++i) {
            cmap += '<';
            if (codes[i].first >= short_below) {
                append_hex4(cmap, codes[i].first);
            } else {
                static constexpr char hex[] = "0123456789ABCDEF";
                cmap += hex[codes[i].first >> 4];
                cmap += hex[codes[i].first & 0xF];
            }
            cmap += "><";
            append_utf16(cmap, codes[i].second);
            cmap += ">\n";
        }
        cmap += "endbfchar\n";
    }
    cmap += "endcmap\nCMapName currentdict/CMap defineresource pop\nend\nend\n";
    const int number = reserve_object(out);
    stream_object(out, number, "", cmap);
    return number;
}

constexpr std::string_view short_ascii_codespace =
    "2 begincodespacerange\n<00><7F>\n<8000><FFFF>\nendcodespacerange\n";

// The main font's codes: ASCII a byte, its glyph named by the code; the rest two bytes.
int write_short_ascii(writer& out, const font_resource& font) {
    std::string cmap = "/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                       "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>def\n"
                       "/CMapName/Fanfoldr-ShortASCII def\n/CMapType 1 def\n";
    cmap += short_ascii_codespace;
    std::vector<unsigned> codes;
    for (unsigned code = 0; code < font.ascii.size(); ++code)
        if (font.ascii[code] != 0) codes.push_back(code);
    if (!codes.empty()) {
        append_integer(cmap, static_cast<std::int64_t>(codes.size()));
        cmap += " begincidchar\n";
        static constexpr char hex[] = "0123456789ABCDEF";
        for (const unsigned code : codes) {
            cmap += '<';
            cmap += hex[code >> 4];
            cmap += hex[code & 0xF];
            cmap += "> ";
            append_integer(cmap, font.ascii[code]);
            cmap += '\n';
        }
        cmap += "endcidchar\n";
    }
    cmap += "1 begincidrange\n<8000><FFFF> 0\nendcidrange\n"
            "endcmap\nCMapName currentdict/CMap defineresource pop\nend\nend\n";
    const int number = reserve_object(out);
    stream_object(out, number,
                  "/Type/CMap/CMapName/Fanfoldr-ShortASCII"
                  "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>",
                  cmap);
    return number;
}

// A font of outlines: its glyphs kept at their numbers, so that the pages' codes, written
// before the subset was known, are its glyphs (CIDs that are glyph numbers).
int write_outline_font(font_set& fonts, writer& out, font_resource& font, int number) {
    const face_file& face = fonts.faces[static_cast<std::size_t>(font.face)];
    hb_subset_input_t* input = hb_subset_input_create_or_fail();
    if (!input) return 0;
    hb_set_t* glyphs = hb_subset_input_glyph_set(input);
    for (std::size_t i = 0; i < font.used.size(); ++i)
        if (font.used[i]) hb_set_add(glyphs, static_cast<hb_codepoint_t>(i));
    hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NO_HINTING);
    // What a PDF reader does not read: the layout tables, the names beyond the few kept.
    hb_set_t* dropped = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (const hb_tag_t tag :
         {HB_TAG('G', 'S', 'U', 'B'), HB_TAG('G', 'P', 'O', 'S'), HB_TAG('G', 'D', 'E', 'F'),
          HB_TAG('B', 'A', 'S', 'E'), HB_TAG('V', 'O', 'R', 'G'), HB_TAG('v', 'h', 'e', 'a'),
          HB_TAG('v', 'm', 't', 'x'), HB_TAG('D', 'S', 'I', 'G')})
        hb_set_add(dropped, tag);
    hb_face_t* subset = hb_subset_or_fail(face.face, input);
    hb_subset_input_destroy(input);
    if (!subset) return 0;
    hb_blob_t* data = face.cff ? hb_face_reference_table(subset, HB_TAG('C', 'F', 'F', ' '))
                               : hb_face_reference_blob(subset);
    unsigned size = 0;
    const char* bytes = hb_blob_get_data(data, &size);
    const int file = reserve_object(out);
    std::string entries;
    if (face.cff) {
        entries = "/Subtype/CIDFontType0C";
    } else {
        entries = "/Length1 ";
        append_integer(entries, size);
    }
    stream_object(out, file, entries, {bytes, size});
    hb_blob_destroy(data);
    hb_face_destroy(subset);

    const double scale = 1000.0 / face.units;
    const std::string name = subset_tag(font, number) + face.name;
    hb_blob_t* head = hb_face_reference_table(face.face, HB_TAG('h', 'e', 'a', 'd'));
    unsigned head_size = 0;
    const char* head_data = hb_blob_get_data(head, &head_size);
    std::array<double, 4> box{0, -250, 1000, 1000};
    if (head_size >= 44)
        for (int i = 0; i < 4; ++i)
            box[static_cast<std::size_t>(i)] = read_int16(head_data + 36 + 2 * i) * scale;
    hb_blob_destroy(head);
    hb_position_t cap_height = 0;
    if (!hb_ot_metrics_get_position(face.font, HB_OT_METRICS_TAG_CAP_HEIGHT, &cap_height))
        cap_height = static_cast<hb_position_t>(face.units * 7 / 10);

    const int descriptor = reserve_object(out);
    begin_object(out, descriptor);
    std::string& d = out.pending;
    d += "<</Type/FontDescriptor/FontName/" + name + "/Flags ";
    append_integer(d, font.face == 0 ? 1 + 4 : 4); // symbolic, and the main font fixed-pitch
    d += "/FontBBox[";
    append_numbers(d, {box[0], box[1], box[2], box[3]});
    // The box a reader selects a glyph by is the cell's row: its ascent reaches the top of the
    // row from the baseline, its descent the bottom.
    d += "]/ItalicAngle 0/Ascent ";
    append_number(d, fonts.cell.baseline * 1000 / fonts.size);
    d += "/Descent ";
    append_number(d, -(fonts.cell.height - fonts.cell.baseline) * 1000 / fonts.size);
    d += "/CapHeight ";
    append_number(d, cap_height * scale);
    d += "/StemV 80/";
    d += face.cff ? "FontFile3 " : "FontFile2 ";
    append_reference(d, file);
    d += ">>";
    end_object(out);

    // The widths: the glyphs' own advances, in runs of neighbours.
    const int descendant = reserve_object(out);
    begin_object(out, descendant);
    std::string& c = out.pending;
    c += "<</Type/Font/Subtype/";
    c += face.cff ? "CIDFontType0" : "CIDFontType2";
    c += "/BaseFont/" + name +
         "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>/FontDescriptor ";
    append_reference(c, descriptor);
    c += "/DW 0/W[";
    for (std::size_t i = 0; i < font.used.size();) {
        if (!font.used[i]) {
            ++i;
            continue;
        }
        append_integer(c, static_cast<std::int64_t>(i));
        c += '[';
        for (bool first = true; i < font.used.size() && font.used[i]; ++i, first = false) {
            if (!first) c += ' ';
            append_number(
                c, hb_font_get_glyph_h_advance(face.font, static_cast<hb_codepoint_t>(i)) * scale);
        }
        c += "]\n";
        flush_some(out);
    }
    c += "]";
    if (!face.cff) c += "/CIDToGIDMap/Identity";
    c += ">>";
    end_object(out);

    std::vector<std::pair<unsigned, std::u32string>> codes(font.text.begin(), font.text.end());
    std::sort(codes.begin(), codes.end());
    const int to_unicode =
        write_to_unicode(out, codes,
                         font.short_ascii ? short_ascii_codespace
                                          : "1 begincodespacerange\n<0000><FFFF>\n"
                                            "endcodespacerange\n",
                         font.short_ascii ? 0x80 : 0);
    const int encoding = font.short_ascii ? write_short_ascii(out, font) : 0;

    begin_object(out, number);
    std::string& f = out.pending;
    f += "<</Type/Font/Subtype/Type0/BaseFont/" + name + "/Encoding";
    if (encoding == 0) {
        f += "/Identity-H";
    } else {
        f += ' ';
        append_reference(f, encoding);
    }
    f += "/DescendantFonts[";
    append_reference(f, descendant);
    f += "]/ToUnicode ";
    append_reference(f, to_unicode);
    f += ">>";
    end_object(out);
    return number;
}

// A font of pictures: each glyph draws its emoji's image into its cells, centred on the row.
int write_picture_font(font_set& fonts, writer& out, const font_resource& font, int number) {
    const double units = 1000 / fonts.size; // per point
    const double width = 2 * fonts.cell_units;
    const double row = fonts.cell.height * units;
    const double descent = (fonts.cell.height - fonts.cell.baseline) * units;
    std::string procs;
    std::string images;
    std::vector<std::pair<unsigned, std::u32string>> codes;
    for (std::size_t i = 0; i < font.glyphs.size(); ++i) {
        const picture_glyph& picture = font.glyphs[i];
        std::string proc;
        append_number(proc, width);
        proc += " 0 d0\n";
        if (picture.image != 0) {
            const double side = std::min(row * 0.9, width * 0.9);
            const double ratio = picture.width / picture.height;
            const double w = ratio >= 1 ? side : side * ratio;
            const double h = ratio >= 1 ? side / ratio : side;
            proc += "q ";
            append_numbers(proc, {w, 0, 0, h, (width - w) / 2, -descent + (row - h) / 2});
            proc += " cm/I";
            append_integer(proc, static_cast<std::int64_t>(i + 1));
            proc += " Do Q";
            images += "/I";
            append_integer(images, static_cast<std::int64_t>(i + 1));
            images += ' ';
            append_reference(images, picture.image);
        }
        const int proc_number = reserve_object(out);
        stream_object(out, proc_number, "", proc);
        procs += "/g";
        append_integer(procs, static_cast<std::int64_t>(i + 1));
        procs += ' ';
        append_reference(procs, proc_number);
        codes.emplace_back(static_cast<unsigned>(i + 1), picture.text);
    }
    // Code 0 is an empty glyph named m, of the width an m has: a reader that cannot draw the
    // glyphs to learn their scale (poppler's text) takes it from there.
    const int empty = reserve_object(out);
    stream_object(out, empty, "", "600 0 d0");
    const int to_unicode =
        write_to_unicode(out, codes, "1 begincodespacerange\n<00><FF>\nendcodespacerange\n", 0x100);
    // The box a reader selects the pictures by is the row, as for the fonts of outlines.
    std::string box;
    append_numbers(box, {0, -descent, width, row - descent});
    const int descriptor = reserve_object(out);
    begin_object(out, descriptor);
    std::string& d = out.pending;
    d +=
        "<</Type/FontDescriptor/FontName/Emoji/Flags 4/FontBBox[" + box + "]/ItalicAngle 0/Ascent ";
    append_number(d, row - descent);
    d += "/Descent ";
    append_number(d, -descent);
    d += "/StemV 0>>";
    end_object(out);
    begin_object(out, number);
    std::string& f = out.pending;
    f += "<</Type/Font/Subtype/Type3/FontBBox[" + box +
         "]/FontMatrix[0.001 0 0 0.001 0 0]/CharProcs<</m ";
    append_reference(f, empty);
    f += procs + ">>/Encoding<</Differences[0/m";
    for (std::size_t i = 0; i < font.glyphs.size(); ++i) {
        f += "/g";
        append_integer(f, static_cast<std::int64_t>(i + 1));
    }
    f += "]>>/FirstChar 0/LastChar ";
    append_integer(f, static_cast<std::int64_t>(font.glyphs.size()));
    f += "/Widths[600";
    for (std::size_t i = 0; i < font.glyphs.size(); ++i) {
        f += ' ';
        append_number(f, width);
    }
    f += "]/FontDescriptor ";
    append_reference(f, descriptor);
    f += "/Resources<</XObject<<" + images + ">>>>/ToUnicode ";
    append_reference(f, to_unicode);
    f += ">>";
    end_object(out);
    return number;
}

} // namespace

bool write_fonts(font_set& fonts, writer& out, std::string& resources) {
    for (std::size_t i = 0; i < fonts.resources.size(); ++i) {
        font_resource& font = fonts.resources[i];
        // A font of outlines that no page used is left out (the main font, on blank pages).
        if (!font.pictures && font.text.empty()) continue;
        const int number = reserve_object(out);
        const int written = font.pictures ? write_picture_font(fonts, out, font, number)
                                          : write_outline_font(fonts, out, font, number);
        if (written == 0) return false;
        resources += "/F";
        append_integer(resources, static_cast<std::int64_t>(i + 1));
        resources += ' ';
        append_reference(resources, number);
    }
    return true;
}

} // namespace fanfoldr::pdf
