#include "base/run_error.hpp"
#include "support/memory_files.hpp"
#include "text/text_reader.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fanfoldr {
namespace {

using testing::memory_files;

struct read_result {
    std::vector<std::string> lines;
    int error = 0;
    friend bool operator==(const read_result&, const read_result&) = default;
};

// Reads the whole file the way the paper run does: the end test, then a line; and checks that
// every line has its slack readable (the sanitizer build catches a short one).
read_result read_all(const std::string& bytes, text_options options = {}, std::size_t block = 512,
                     std::size_t chunk = 0) {
    memory_files fs;
    fs.files["/work/s.txt"] = bytes;
    fs.read_chunk = chunk;
    const file_system ops = fs.seam();
    const file_handle file = *ops.open("/work/s.txt", open_mode::read, io_step::open_source);
    read_result result;
    try {
        text_reader reader = open_text(ops, file, options, block);
        while (!source_at_end(reader)) {
            const std::string_view line = read_source_line(reader);
            volatile unsigned char last = line.data()[line.size() + line_read_slack - 1];
            (void)last;
            result.lines.emplace_back(line);
        }
        read_source_line(reader);
    } catch (const run_error& e) {
        result.error = e.number();
    }
    ops.close(file);
    return result;
}

using lines = std::vector<std::string>;
const std::string NUL(1, '\0'), BOM = "\xEF\xBB\xBF";

struct line_end_case {
    std::string source;
    lines expected;
};

// Every row is read with blocks of every size from 1 byte up, so each byte boundary falls
// between a CR and its LF, inside a byte-order mark, before a 1A, and so on.
const std::vector<line_end_case> line_ends = {
    {"", {}},
    {"a\nb\n", {"a", "b"}},
    {"a\r\nb\r\n", {"a", "b"}},
    {"a\rb\r", {"a", "b"}},
    {"a\r\rb", {"a", "", "b"}},
    {"a\n\rb\r\n\n", {"a", "", "b", ""}},
    {"a\r\r\n", {"a", ""}},
    {"a\n\nb", {"a", "", "b"}},
    {"last", {"last"}},
    {"\n", {""}},
    {"\r\n", {""}},
    {BOM, {}},
    {BOM + "a\r\nb", {"a", "b"}},
    {BOM + "\n", {""}},
    {BOM + BOM + "a", {"?a"}},
    {"\xEF\xBB"
     "a\n",
     {"\xEF\xBB"
      "a"}}, // not UTF-8: the bytes as they are
    {"\xEF", {"\xEF"}},
    {"a" + BOM + "\n", {"a?"}},
    {NUL + "a" + NUL + "b" + NUL + "\n" + NUL, {"ab"}},
    {NUL + NUL, {}},
    {"a\r" + NUL + "\nb", {"a", "", "b"}},
    {"\x1A"
     "a\n",
     {}},
    {BOM + "\x1A", {}},
    {"a\r\n\x1A"
     "b\n",
     {"a"}},
    {"a\x1A"
     "b\n",
     {"a"}},
    {"a\r\x1A\n", {"a"}},
    {"a\n" + NUL + "\x1A", {"a"}},
};

TEST(TextReader, LineEndsAtEveryBlockSize) {
    for (const line_end_case& row : line_ends)
        for (std::size_t block = 1; block <= row.source.size() + 1; ++block)
            EXPECT_EQ(read_all(row.source, {}, block),
                      (read_result{row.expected, err::input_past_end}))
                << "source " << ::testing::PrintToString(row.source) << ", block " << block;
}

} // namespace
} // namespace fanfoldr
