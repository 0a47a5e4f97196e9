// A build without the rendering library: no image can be made.
#include "png/png_picture.hpp"

#include "base/run_error.hpp"

namespace fanfoldr {

bool png_library_found(const library_finder&) {
    return false;
}

bool png_available(const library_loader&) {
    return false;
}

std::string render_png(const library_loader&, std::string_view, paper_width) {
    raise_run_error(err::illegal_function_call);
}

} // namespace fanfoldr
