// The colour picture rendered as an image, in the VGA font of the PC text screen.
#pragma once

#include "paper/furniture.hpp"
#include "system/platform.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace fanfoldr {

// The image's measures in pixels: an 8 by 16 cell for each column of the screen the sheet needs
// (screen_columns), a row of cells for each paper line and each edge.
struct png_size {
    std::int64_t width = 0;
    std::int64_t height = 0;
};
png_size png_image_size(paper_width width, std::int64_t lines);

// What the renderer can draw: the PNG library writes no image taller than a million pixel rows,
// and the image library holds no image of more pixels than its int counts.
inline constexpr std::int64_t max_png_height = 1'000'000;
inline constexpr std::int64_t max_png_pixels = 2'147'483'647;

// The most paper lines of an image at this width.
std::int64_t max_png_lines(paper_width width);

// Empty when an image of this many lines can be drawn; else what is wrong, the size and the
// limit named, and what to use instead.
std::string png_size_problem(paper_width width, std::int64_t lines);

// Whether this build can make images; without the rendering library, which is loaded through
// `load`, it cannot.
bool png_available(const library_loader& load);
// Whether the rendering library is there to be loaded, found without loading it (which costs a
// run several milliseconds): enough for --help to say whether images can be made.
bool png_library_found(const library_finder& find);

// The PNG bytes of a colour picture of this width (its bytes before any record appended), or of
// any run of its whole rows (a page: its paper lines and the perforation that ends it), one cell
// per character, as wide as the screen it needs (screen_columns). The prologue line, which only
// moves the cursor down a screen, is left out, so the image starts with the top edge. What
// the text column holds that would move the renderer's cursor (a line feed, a tab, an escape
// other than a colour's) is drawn as a blank, so the image is the sheet's size whatever the text
// (see png_image_size); the library's own messages are kept off standard error. Throws the run
// error "Out of memory" when the renderer runs out, "Illegal function call" for any other failure
// and for a picture beyond the limits above.
std::string render_png(const library_loader& load, std::string_view ans_picture, paper_width width);

} // namespace fanfoldr
