// The colour picture rendered as an image, in the VGA font of the PC text screen.
#pragma once

#include "paper/furniture.hpp"
#include "system/platform.hpp"

#include <string>
#include <string_view>

namespace fanfoldr {

// Whether this build can make images; without the rendering library, which is loaded through
// `load`, it cannot.
bool png_available(const library_loader& load);
// Whether the rendering library is there to be loaded, found without loading it (which costs a
// run several milliseconds): enough for --help to say whether images can be made.
bool png_library_found(const library_finder& find);

// The PNG bytes of a colour picture of this width (its bytes before any record appended), one
// cell per character, as wide as the screen it needs (screen_columns). The prologue line, which
// only moves the cursor down a screen, is left out, so the image starts with the top edge. Throws
// the run error "Out of memory" when the renderer runs out, "Illegal function call" for any other
// failure.
std::string render_png(const library_loader& load, std::string_view ans_picture, paper_width width);

} // namespace fanfoldr
