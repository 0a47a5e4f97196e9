#include "base/run_error.hpp"
#include "paper/writer.hpp"
#include "png/png_picture.hpp"
#include "support/memory_files.hpp"
#include "support/open_output.hpp"
#include "support/source_file.hpp"
#include "system/posix/platform.hpp"

#include <gtest/gtest.h>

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

} // namespace
} // namespace fanfoldr
