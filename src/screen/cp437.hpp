// Code page 437 glyphs as Unicode, for showing the console grid on a UTF-8 terminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace fanfoldr {

// The glyph of a byte as drawn on the PC screen, control bytes included (01 is a smiling
// face, 7F a house); 00 and FF are blanks.
char32_t cp437_glyph(std::uint8_t byte) noexcept;

// Appends one code point as UTF-8.
void append_utf8(std::string& out, char32_t code_point);

} // namespace fanfoldr
