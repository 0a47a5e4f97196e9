// A build without the rendering library: no image can be made.
#include "png/png_picture.hpp"

#include "base/run_error.hpp"

namespace fanfoldr {

bool png_available() noexcept {
    return false;
}

bool png_library_found() noexcept {
    return false;
}

std::string render_png(std::string_view, paper_width) {
    raise_run_error(err::illegal_function_call);
}

} // namespace fanfoldr
