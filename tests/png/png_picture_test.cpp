#include "base/run_error.hpp"
#include "paper/writer.hpp"
#include "png/png_picture.hpp"
#include "support/memory_files.hpp"
#include "support/open_output.hpp"
#include "support/source_file.hpp"
#include "system/posix/platform.hpp"

#include <gtest/gtest.h>

#include <cstdarg>
#include <optional>
#include <utility>

#if __has_include(<ansilove.h>)
#include <ansilove.h>
#endif

#include <cstdint>
#include <string>

namespace fanfoldr {
namespace {

using fanfoldr::testing::open_source;
using testing::open_output;

std::uint32_t big_endian(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

std::string colour_picture(const std::string& source, paper_width width) {
    testing::memory_files fs;
    fs.files["/work/S.TXT"] = source;
    const file_system ops = fs.seam();
    source_reader reader;
    output_file ans;
    output_file asc;
    open_source(reader, ops, "/work/S.TXT");
    open_output(ans, ops, "/work/S.ANS");
    open_output(asc, ops, "/work/S.ASC");
    write_paper(reader, ans, asc, 1, width);
    close_source(reader);
    close_output(ans);
    close_output(asc);
    return fs.files["/work/S.ANS"];
}

// One 8 by 16 cell per character, from the top edge down: no rows for the prologue's move to
// the bottom of a screen. Narrow sheets still take a screen's 80 columns.
TEST(PngPicture, ImageIsTheSheetCellForCell) {
    const library_loader load = posix_library_loader(linux_system_calls());
    if (!png_available(load)) GTEST_SKIP() << "this build has no PNG output";
    struct row {
        int columns;
        std::uint32_t width;
    };
    for (const row r : {row{69, 640}, row{20, 640}, row{132, 1144}}) {
        const std::string png =
            render_png(load, colour_picture("one\r\ntwo\r\nthree\r\n", {r.columns}), {r.columns});
        ASSERT_GT(png.size(), 24u);
        EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
        EXPECT_EQ(png.substr(12, 4), "IHDR");
        EXPECT_EQ(big_endian(png, 16), r.width) << r.columns;
        EXPECT_EQ(big_endian(png, 20), 5u * 16) << r.columns;
    }
}

// The measures any caller can work out before it writes: an 8 by 16 cell per screen column, a
// row per line and per edge, and the lines the limits leave at each width.
TEST(PngPicture, SizeAndLimitsAreKnownBeforeAnythingIsDrawn) {
    struct row {
        int columns;
        std::int64_t lines;
        std::int64_t width;
        std::int64_t height;
    };
    for (const row r : {row{20, 0, 640, 32}, row{69, 3, 640, 80}, row{70, 1, 648, 48},
                        row{132, 62498, 1144, 1000000}, row{250, 100000, 2088, 1600032}}) {
        const png_size size = png_image_size({r.columns}, r.lines);
        EXPECT_EQ(size.width, r.width) << r.columns;
        EXPECT_EQ(size.height, r.height) << r.columns;
        EXPECT_EQ(max_png_lines({r.columns}), 62498) << r.columns;
    }
    EXPECT_EQ(png_size_problem({69}, 62498), "");
    EXPECT_EQ(png_size_problem({69}, 62499),
              "--png: an image of 640 by 1000016 pixels is taller than the 1000000 pixel rows "
              "the image library draws (62498 lines at most at this width); leave out --png, or "
              "use --html for a sheet of any length");
}

#if __has_include(<ansilove.h>)
// A renderer that fails as told, and notes that its library's messages were turned off.
struct fake_renderer {
    static inline int error = 0;
    static inline bool silenced = false;
    static int init(ansilove_ctx*, ansilove_options*) { return 0; }
    static int ansi(ansilove_ctx* ctx, ansilove_options*) {
        ctx->error = error;
        return -1;
    }
    static int clean(ansilove_ctx*) { return 0; }
    static void set_errors(void (*)(int, const char*, std::va_list)) { silenced = true; }
};

library_loader fake_loader() {
    return [](const std::string&) -> std::optional<library_symbols> {
        return library_symbols([](const std::string& name) -> void* {
            if (name == "ansilove_init") return reinterpret_cast<void*>(&fake_renderer::init);
            if (name == "ansilove_ansi") return reinterpret_cast<void*>(&fake_renderer::ansi);
            if (name == "ansilove_clean") return reinterpret_cast<void*>(&fake_renderer::clean);
            if (name == "gdSetErrorMethod")
                return reinterpret_cast<void*>(&fake_renderer::set_errors);
            return nullptr;
        });
    };
}

// The renderer running out is "Out of memory", any other failure of it, and a picture past the
// limits, "Illegal function call".
TEST(PngPicture, RendererFailuresAreTheirRunErrors) {
    const std::string picture = colour_picture("one\r\n", {69});
    const std::pair<int, int> cases[] = {
        {ANSILOVE_MEMORY_ERROR, err::out_of_memory},
        {ANSILOVE_GD_ERROR, err::out_of_memory},
        {ANSILOVE_FORMAT_ERROR, err::illegal_function_call},
        {ANSILOVE_RANGE_ERROR, err::illegal_function_call},
    };
    for (const auto& [library_error, number] : cases) {
        fake_renderer::error = library_error;
        fake_renderer::silenced = false;
        try {
            render_png(fake_loader(), picture, {69});
            ADD_FAILURE() << library_error;
        } catch (const run_error& e) {
            EXPECT_EQ(e.number(), number) << library_error;
        }
        EXPECT_TRUE(fake_renderer::silenced);
    }
}
#endif

// A text that moves the cursor (the command tail's reading keeps such bytes) draws the sheet's
// size all the same.
TEST(PngPicture, CursorMovesInTheTextDrawNothingLarger) {
    const library_loader load = posix_library_loader(linux_system_calls());
    if (!png_available(load)) GTEST_SKIP() << "this build has no PNG output";
    const std::string source = "\x1b[9999B\r\n\x1b[31mred\x1b[0m\tx\ny\r\n\x1b[5;1H\x1b[3\r\n";
    for (const int columns : {69, 132}) {
        const std::string png = render_png(load, colour_picture(source, {columns}), {columns});
        ASSERT_GT(png.size(), 24u);
        EXPECT_EQ(big_endian(png, 16), columns == 69 ? 640u : 1144u) << columns;
        EXPECT_EQ(big_endian(png, 20), 5u * 16) << columns;
    }
}

} // namespace
} // namespace fanfoldr
