#include "png/png_picture.hpp"

#include "base/run_error.hpp"

#include "paper/writer.hpp"

#include <ansilove.h>

#include <algorithm>
#include <cstdarg>
#include <cstddef>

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

// The image library's warnings would go to standard error, between the program's own lines.
using gd_error_method = void (*)(int, const char*, std::va_list);
void no_messages(int, const char*, std::va_list) {}

std::optional<renderer> load_renderer(const library_loader& load) {
    const std::optional<library_symbols> library = load(library_name);
    if (!library) return std::nullopt;
    renderer r;
    r.init = reinterpret_cast<decltype(r.init)>((*library)("ansilove_init"));
    r.ansi = reinterpret_cast<decltype(r.ansi)>((*library)("ansilove_ansi"));
    r.clean = reinterpret_cast<decltype(r.clean)>((*library)("ansilove_clean"));
    if (!r.init || !r.ansi || !r.clean) return std::nullopt;
    if (auto* set_errors =
            reinterpret_cast<void (*)(gd_error_method)>((*library)("gdSetErrorMethod")))
        set_errors(no_messages);
    return r;
}

// The colour picture's top edge and each line after it, in bytes (the prologue left out).
std::size_t top_bytes(paper_width width) {
    return BAR_WHITE.size() + static_cast<std::size_t>(2 * margin_width + width.columns) +
           ATTR_RESET.size() + line_end.size();
}
std::size_t line_bytes(paper_width width) {
    return top_bytes(width) + 2 * BAR_WHITE.size();
}

// An SGR sequence (a colour, an attribute) that starts at `at` within the text, ended by its
// "m" there: its length, else 0.
std::size_t colour_escape(std::string_view text, std::size_t at) {
    if (at + 2 >= text.size() || text[at + 1] != '[') return 0;
    for (std::size_t i = at + 2; i < text.size(); ++i) {
        if (text[i] == 'm') return i - at + 1;
        if ((text[i] < '0' || text[i] > '9') && text[i] != ';') return 0;
    }
    return 0;
}

// The text column of each paper line (the command tail's reading keeps its bytes as they are)
// without what would move the renderer's cursor: a line feed or a return starts a row of its
// own, a tab or a cursor escape runs past the margin into a wrapped row, an escape can move
// thousands of rows down, and 1A ends the drawing. Each becomes a blank; colours stay. The rows
// are found by their ends, since a perforation between pages is shorter than a paper line; no
// text holds a CR LF (a CR ends a line in either reading).
void blank_cursor_moves(std::string& picture, paper_width width) {
    const std::size_t line = line_bytes(width);
    const auto columns = static_cast<std::size_t>(width.columns);
    for (std::size_t at = 0; at < picture.size();) {
        const std::size_t end = picture.find(line_end, at);
        if (end == std::string::npos) break;
        if (end + line_end.size() - at == line) {
            char* const text = picture.data() + at + paper_detail::ans_text_at;
            const std::string_view view(text, columns);
            for (std::size_t i = 0; i < columns; ++i) {
                switch (text[i]) {
                case '\x1b':
                    if (const std::size_t length = colour_escape(view, i)) {
                        i += length - 1;
                        break;
                    }
                    [[fallthrough]];
                case '\n':
                case '\r':
                case '\t':
                case '\x1a':
                    text[i] = ' ';
                    break;
                default:
                    break;
                }
            }
        }
        at = end + line_end.size();
    }
}

// The rows of the sheet between its edges: paper lines and perforations alike take a row of
// the image.
std::int64_t rows_between_edges(std::string_view picture) {
    std::int64_t rows = 0;
    for (std::size_t at = picture.find(line_end); at != std::string_view::npos;
         at = picture.find(line_end, at + line_end.size()))
        ++rows;
    return std::max<std::int64_t>(rows - 2, 0);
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
    if (!png_size_problem(width, rows_between_edges(ans_picture)).empty())
        raise_run_error(err::illegal_function_call);
    std::string picture(ans_picture);
    blank_cursor_moves(picture, width);
    ansilove_ctx ctx{};
    ansilove_options options{};
    if (library->init(&ctx, &options) != 0) raise_run_error(err::out_of_memory);
    // The renderer only reads the picture; it is handed over in place of a file's mapping and
    // taken back before the context is cleaned, which would unmap it.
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
