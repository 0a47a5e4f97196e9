// The colour picture rendered as an image, in the VGA font of the PC text screen.
#pragma once

#include "paper/furniture.hpp"

#include <string>
#include <string_view>

namespace fanfoldr {

// Whether this build can make images; without the rendering library it cannot.
bool png_available() noexcept;
// Whether the rendering library's file is where the dynamic linker looks, without loading it
// and all it draws in (several milliseconds): enough for --help to say whether images can be
// made.
bool png_library_found() noexcept;

// The PNG bytes of a colour picture of this width (its bytes before any record appended), one
// cell per character, as wide as the screen it needs (screen_columns). The prologue line, which
// only moves the cursor down a screen, is left out, so the image starts with the top edge. Throws
// the run error "Out of memory" when the renderer runs out, "Illegal function call" for any other
// failure.
std::string render_png(std::string_view ans_picture, paper_width width);

} // namespace fanfoldr
