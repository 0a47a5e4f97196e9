// The image's arithmetic, the same in a build without images.
#include "png/png_picture.hpp"

#include <algorithm>

namespace fanfoldr {

namespace {

constexpr std::int64_t cell_width = 8;
constexpr std::int64_t cell_height = 16;

} // namespace

png_size png_image_size(paper_width width, std::int64_t lines) {
    // The two extra rows are the sheet's top and bottom edges, so 60 lines are 62 * 16 = 992
    // pixels high.
    return {screen_columns(width) * cell_width, (lines + 2) * cell_height};
}

std::int64_t max_png_lines(paper_width width) {
    const std::int64_t pixels_wide = png_image_size(width, 0).width;
    // The tighter limit wins, rounded down to whole rows. At 640 pixels wide the pixel count would
    // allow 3,355,443 rows of pixels, so the height limit decides: 62,500 cell rows, or 62,498
    // lines without the edges.
    const std::int64_t rows = std::min(max_png_height, max_png_pixels / pixels_wide) / cell_height;
    return rows - 2;
}

std::string png_size_problem(paper_width width, std::int64_t lines) {
    if (lines <= max_png_lines(width)) return {};
    const png_size size = png_image_size(width, lines);
    // When the height is within its limit, the pixel count must be what was exceeded.
    const bool too_tall = size.height > max_png_height;
    return "--png: an image of " + std::to_string(size.width) + " by " +
           std::to_string(size.height) + " pixels is " +
           (too_tall ? "taller than the " + std::to_string(max_png_height) + " pixel rows"
                     : "more than the " + std::to_string(max_png_pixels) + " pixels") +
           " the image library draws (" + std::to_string(max_png_lines(width)) +
           " lines at most at this width); leave out --png, or use --html for a sheet of any "
           "length";
}

} // namespace fanfoldr
