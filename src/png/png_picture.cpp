#include "png/png_picture.hpp"

#include "base/run_error.hpp"

#include <ansilove.h>

namespace fanfoldr {

namespace {

#define FANFOLDR_STRING(x) #x
#define FANFOLDR_MAJOR(x) FANFOLDR_STRING(x)

// The library, with the image library and all that it draws in, is loaded only by a run that
// makes an image: linked in, it would cost every run of the program its start-up time and
// several MiB.
struct renderer {
    int (*init)(ansilove_ctx*, ansilove_options*) = nullptr;
    int (*ansi)(ansilove_ctx*, ansilove_options*) = nullptr;
    int (*clean)(ansilove_ctx*) = nullptr;
};

constexpr const char* library_name = "libansilove.so." FANFOLDR_MAJOR(ANSILOVE_VERSION_MAJOR);

std::optional<renderer> load_renderer(const library_loader& load) {
    const std::optional<library_symbols> library = load(library_name);
    if (!library) return std::nullopt;
    renderer r;
    r.init = reinterpret_cast<decltype(r.init)>((*library)("ansilove_init"));
    r.ansi = reinterpret_cast<decltype(r.ansi)>((*library)("ansilove_ansi"));
    r.clean = reinterpret_cast<decltype(r.clean)>((*library)("ansilove_clean"));
    if (!r.init || !r.ansi || !r.clean) return std::nullopt;
    return r;
}

} // namespace

bool png_available(const library_loader& load) {
    return load_renderer(load).has_value();
}

bool png_library_found(const library_finder& find) {
    return find(library_name);
}

std::string render_png(const library_loader& load, std::string_view ans_picture,
                       paper_width width) {
    const std::optional<renderer> library = load_renderer(load);
    if (!library) raise_run_error(err::illegal_function_call);
    if (ans_picture.starts_with(ANSI_PROLOGUE)) {
        const std::size_t end = ans_picture.find(line_end);
        ans_picture.remove_prefix(end == std::string_view::npos ? ans_picture.size()
                                                                : end + line_end.size());
    }
    ansilove_ctx ctx{};
    ansilove_options options{};
    if (library->init(&ctx, &options) != 0) raise_run_error(err::out_of_memory);
    // The renderer only reads the picture; it is handed over in place of a file's mapping and
    // taken back before the context is cleaned, which would unmap it.
    std::string picture(ans_picture);
    ctx.buffer = reinterpret_cast<std::uint8_t*>(picture.data());
    ctx.length = picture.size();
    ctx.maplen = 0;
    options.columns = static_cast<std::int16_t>(screen_columns(width));
    options.font = ANSILOVE_FONT_CP437;
    options.bits = 8;
    const int status = library->ansi(&ctx, &options);
    const int error = ctx.error;
    std::string png;
    if (status == 0 && ctx.png.buffer && ctx.png.length > 0)
        png.assign(reinterpret_cast<const char*>(ctx.png.buffer),
                   static_cast<std::size_t>(ctx.png.length));
    ctx.buffer = nullptr;
    ctx.length = 0;
    library->clean(&ctx);
    if (status != 0 || png.empty())
        raise_run_error(error == ANSILOVE_MEMORY_ERROR || error == ANSILOVE_GD_ERROR
                            ? err::out_of_memory
                            : err::illegal_function_call);
    return png;
}

} // namespace fanfoldr
