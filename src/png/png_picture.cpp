#include "png/png_picture.hpp"

#include "base/run_error.hpp"

#include <ansilove.h>

namespace fanfoldr {

bool png_available() noexcept {
    return true;
}

std::string render_png(std::string_view ans_picture, paper_width width) {
    if (ans_picture.starts_with(ANSI_PROLOGUE)) {
        const std::size_t end = ans_picture.find(LINE_END);
        ans_picture.remove_prefix(end == std::string_view::npos ? ans_picture.size()
                                                                : end + LINE_END.size());
    }
    ansilove_ctx ctx{};
    ansilove_options options{};
    if (ansilove_init(&ctx, &options) != 0) raise_run_error(err::out_of_memory);
    // The renderer only reads the picture; it is handed over in place of a file's mapping and
    // taken back before the context is cleaned, which would unmap it.
    std::string picture(ans_picture);
    ctx.buffer = reinterpret_cast<std::uint8_t*>(picture.data());
    ctx.length = picture.size();
    ctx.maplen = 0;
    options.columns = static_cast<std::int16_t>(screen_columns(width));
    options.font = ANSILOVE_FONT_CP437;
    options.bits = 8;
    const int status = ansilove_ansi(&ctx, &options);
    const int error = ctx.error;
    std::string png;
    if (status == 0 && ctx.png.buffer && ctx.png.length > 0)
        png.assign(reinterpret_cast<const char*>(ctx.png.buffer),
                   static_cast<std::size_t>(ctx.png.length));
    ctx.buffer = nullptr;
    ctx.length = 0;
    ansilove_clean(&ctx);
    if (status != 0 || png.empty())
        raise_run_error(error == ANSILOVE_MEMORY_ERROR || error == ANSILOVE_GD_ERROR
                            ? err::out_of_memory
                            : err::illegal_function_call);
    return png;
}

} // namespace fanfoldr
