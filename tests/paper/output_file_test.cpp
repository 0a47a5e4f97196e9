#include "paper/output_file.hpp"

#include "base/run_error.hpp"
#include "support/memory_files.hpp"
#include "support/open_output.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fanfoldr {
namespace {

using testing::memory_files;
using testing::open_output;

struct recorded_run {
    std::string content;
    std::vector<std::size_t> writes; // the size of every write call, in order
};

// Hands the picture rows of ten bytes and one of seven, the way the writer does: claimed in
// place while they fit, written as a piece when they do not.
recorded_run write_rows(std::size_t buffer_size, std::size_t rows,
                        std::size_t write_unit = io_write_unit) {
    memory_files fs;
    file_system seam = fs.seam();
    recorded_run run;
    const auto real_write = seam.write;
    seam.write = [&](file_handle file, const char* data, std::size_t size) {
        run.writes.push_back(size);
        real_write(file, data, size);
    };
    output_file out;
    open_output(out, seam, "/work/P.ANS", buffer_size, write_unit);
    for (std::size_t row = 0; row < rows; ++row) {
        const std::string bytes(row % 2 ? 10 : 7, static_cast<char>('a' + row % 26));
        if (char* room = claim_room(out, bytes.size()))
            bytes.copy(room, bytes.size());
        else
            write_bytes(out, bytes);
    }
    close_output(out);
    run.content = fs.files["/work/P.ANS"];
    return run;
}

std::string expected_rows(std::size_t rows) {
    std::string text;
    for (std::size_t row = 0; row < rows; ++row)
        text.append(row % 2 ? 10 : 7, static_cast<char>('a' + row % 26));
    return text;
}

TEST(OutputFile, LargeBufferHandsTheFileWholeUnitsUntilTheClose) {
    constexpr std::size_t rows = 200'000; // 1.7 MB, several buffers
    const recorded_run run = write_rows(256 * 1024, rows);
    EXPECT_EQ(run.content, expected_rows(rows));
    ASSERT_GT(run.writes.size(), 3u);
    for (std::size_t i = 0; i + 1 < run.writes.size(); ++i) {
        EXPECT_EQ(run.writes[i] % (64 * 1024), 0u) << "write " << i;
        EXPECT_GE(run.writes[i], 256u * 1024) << "write " << i;
    }
}

TEST(OutputFile, SmallUnitsTakeTheSamePathAndGiveTheSamePicture) {
    // The buffer is its size rounded up to whole units, and a full buffer is handed over
    // whole, rows split where they must be: every write but the last is the buffer's size.
    struct sizes {
        std::size_t buffer, unit, capacity;
    };
    for (const sizes s : {sizes{1, 1, 1}, sizes{9, 4, 12}, sizes{17, 17, 17}, sizes{150, 64, 192},
                          sizes{4096, 1024, 4096}, sizes{5, 64, 64}}) {
        SCOPED_TRACE(::testing::Message() << s.buffer << " in units of " << s.unit);
        const recorded_run run = write_rows(s.buffer, 1000, s.unit);
        EXPECT_EQ(run.content, expected_rows(1000));
        ASSERT_FALSE(run.writes.empty());
        for (std::size_t i = 0; i + 1 < run.writes.size(); ++i)
            EXPECT_EQ(run.writes[i], s.capacity) << "write " << i;
        EXPECT_LE(run.writes.back(), s.capacity);
        std::size_t at = 0;
        for (std::size_t size : run.writes) at += size;
        EXPECT_EQ(at, run.content.size());
    }
}

TEST(OutputFile, FailedUnitWriteKeepsTheUnitsBeforeItAndClosesTheFile) {
    memory_files fs;
    file_system seam = fs.seam();
    const auto real_write = seam.write;
    int calls = 0;
    seam.write = [&](file_handle file, const char* data, std::size_t size) {
        if (++calls == 2) raise_run_error(err::disk_full);
        real_write(file, data, size);
    };
    output_file out;
    open_output(out, seam, "/work/P.ANS");
    const std::string row(109, 'r');
    int error = 0;
    try {
        for (int i = 0; i < 20'000; ++i) write_bytes(out, row);
    } catch (const run_error& e) {
        error = e.number();
    }
    EXPECT_EQ(error, err::disk_full);
    EXPECT_EQ(out.file, no_file);
    EXPECT_TRUE(fs.open_handles.empty());
    const std::string& content = fs.files["/work/P.ANS"];
    EXPECT_EQ(content.size() % (64 * 1024), 0u);
    EXPECT_EQ(content, std::string(content.size(), 'r'));
    close_output_quietly(out);
}

} // namespace
} // namespace fanfoldr
