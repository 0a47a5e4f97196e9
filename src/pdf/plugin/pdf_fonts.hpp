// The fonts of the PDF: the monospaced main font and the fallbacks for the characters it lacks,
// found through fontconfig, read through HarfBuzz (their characters, glyphs and advances) and
// embedded at the end of the document as subsets of the glyphs the pages used. Colour emoji,
// which no PDF font can draw, are a font of pictures (FreeType draws them) whose glyphs are
// still text.
#pragma once

#include "pdf_writer.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace fanfoldr::pdf {

// Where a character's glyph comes from: a font of the document (its resource F<font + 1>) and
// its code there, and the glyph's own advance in thousandths of the text size.
struct glyph {
    std::int16_t font = -1;  // -1: not looked up yet
    bool mark = false;       // a combining mark, set on the character before it
    bool wide_code = true;   // two bytes a code, else one (the main font's ASCII, a picture's)
    bool fills_cell = false; // its advance is one cell
    bool missing = false;    // no font has it: the main font's mark for that, copied as text
    std::uint16_t code = 0;
    float advance = 0;
};

struct font_set;
struct font_set_deleter {
    void operator()(font_set* fonts) const;
};
using fonts_handle = std::unique_ptr<font_set, font_set_deleter>;

// A cell of the paper in points, and its text's baseline below the cell's top.
struct cell_box {
    double width;
    double height;
    double baseline;
};

// The main font at the size whose advance is one cell; nothing when there is none, or when
// fontconfig cannot start.
fonts_handle open_fonts(cell_box cell);
// The text size that every font is set at.
double text_size(const font_set& fonts);

// The glyph of a character on its own (looked up once, then kept). A picture font's glyph is
// drawn into the document on its first use.
const glyph& glyph_of(font_set& fonts, writer& out, char32_t code);
// The one picture of a cluster that takes two cells as an emoji: a flag's two regional
// indicators, a character with U+FE0F after it, a keycap; nothing when the emoji font has no
// single glyph for it.
const glyph* emoji_glyph_of(font_set& fonts, writer& out, std::u32string_view cluster);

// Each font, subset to the glyphs used, and its entries "/F1 n 0 R..." of the pages' resources;
// false when a subset cannot be made.
bool write_fonts(font_set& fonts, writer& out, std::string& resources);

} // namespace fanfoldr::pdf
