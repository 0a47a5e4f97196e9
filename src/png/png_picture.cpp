#include "png/png_picture.hpp"

#include "base/run_error.hpp"

#include <ansilove.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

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

const renderer* load_renderer() noexcept {
    static const renderer loaded = [] {
        renderer r;
        void* library = ::dlopen(library_name, RTLD_NOW | RTLD_LOCAL);
        if (!library) return r;
        r.init = reinterpret_cast<decltype(r.init)>(::dlsym(library, "ansilove_init"));
        r.ansi = reinterpret_cast<decltype(r.ansi)>(::dlsym(library, "ansilove_ansi"));
        r.clean = reinterpret_cast<decltype(r.clean)>(::dlsym(library, "ansilove_clean"));
        return r;
    }();
    return loaded.init && loaded.ansi && loaded.clean ? &loaded : nullptr;
}

bool readable(const std::string& path) {
    return ::access(path.c_str(), R_OK) == 0;
}

// The path ldconfig's cache gives the library, or nothing: the cache holds each path as a
// string that ends in a NUL.
std::string cached_path() {
    std::ifstream cache("/etc/ld.so.cache", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(cache), {}};
    const std::string tail = std::string("/") + library_name + '\0';
    const std::size_t at = bytes.find(tail);
    if (at == std::string::npos) return {};
    const std::size_t start = bytes.rfind('\0', at);
    const std::size_t from = start == std::string::npos ? 0 : start + 1;
    return bytes.substr(from, at + tail.size() - 1 - from);
}

} // namespace

bool png_available() noexcept {
    return load_renderer() != nullptr;
}

bool png_library_found() noexcept {
    try {
        const char* search = std::getenv("LD_LIBRARY_PATH");
        for (std::string_view dirs = search ? search : ""; !dirs.empty();) {
            const std::string_view dir = dirs.substr(0, dirs.find(':'));
            dirs.remove_prefix(std::min(dirs.size(), dir.size() + 1));
            if (!dir.empty() && readable(std::string(dir) + "/" + library_name)) return true;
        }
        const std::string cached = cached_path();
        if (!cached.empty() && readable(cached)) return true;
        return readable(std::string(FANFOLDR_ANSILOVE_DIR "/") + library_name);
    } catch (...) {
        return false;
    }
}

std::string render_png(std::string_view ans_picture, paper_width width) {
    const renderer* library = load_renderer();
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
