// The whole paper run in memory on arbitrary sources and start columns.
//
// The first two input bytes are the start column (little endian, 16-bit signed); the next sets
// up the source file (source_setup.hpp) and the output buffer size; the rest is the source.
// When the run completes, for the L lines the reader gives on its own:
// - the colour picture holds 110 + 109 x (L + 1) bytes and the plain one 81 x (L + 2);
// - every paper line is its margins (holes on even lines), the cut of the source line at the
//   start column padded with blanks to 69, and in colour the stripe of its number;
// - the truncation count is the number of lines with LEN - start column > 68 in 16 bits.
// When it stops, the run error is 62 (no data), or 5 (a start column below 1 met a non-empty
// line, or a line too long), and both pictures hold the same whole lines and no bottom edge.
#include "check.hpp"
#include "source_setup.hpp"

#include "base/run_error.hpp"
#include "paper/furniture.hpp"
#include "paper/writer.hpp"
#include "support/memory_files.hpp"
#include "support/open_output.hpp"
#include "support/picture_sizes.hpp"
#include "support/source_file.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace fanfoldr;
using fanfoldr::fuzzing::require;
using fanfoldr::testing::open_output;

namespace {

using fanfoldr::testing::open_source;

// The lines of the source as the reader alone gives them, or the run error it stops with.
int read_lines(const std::string& bytes, std::vector<std::string>& lines) {
    testing::memory_files file;
    file.files["/work/SOURCE.TXT"] = bytes;
    const file_system ops = file.seam();
    source_reader source;
    open_source(source, ops, "/work/SOURCE.TXT", 512);
    try {
        do {
            lines.emplace_back(read_source_line(source));
        } while (!source_at_end(source));
    } catch (const run_error& error) {
        return error.number();
    }
    return 0;
}

std::string paper_text(const std::string& line, std::int16_t start_column) {
    std::string text;
    if (!line.empty() && static_cast<std::size_t>(start_column) <= line.size())
        text = line.substr(static_cast<std::size_t>(start_column) - 1, TEXT_WIDTH);
    text.resize(TEXT_WIDTH, ' ');
    return text;
}

std::string ans_line(std::int64_t n, std::string_view left, std::string_view middle,
                     std::string_view right) {
    const std::string_view colour = n % 5 == 0 ? BAR_WHITE : BAR_CYAN;
    std::string line;
    for (std::string_view piece :
         {BAR_WHITE, left, colour, middle, BAR_WHITE, right, ATTR_RESET, std::string_view("\r\n")})
        line += piece;
    return line;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    std::int16_t start_column;
    std::memcpy(&start_column, data, 2);
    fuzzing::source_setup setup = fuzzing::take_setup(data + 2, size - 2);

    testing::memory_files fs;
    fs.files["/work/NOTES.TXT"] = setup.bytes;
    fs.read_chunk = setup.chunk;
    const file_system ops = fs.seam();
    const std::size_t output_block = data[2] & 0x40 ? 150 : 64 * 1024;

    paper_files files;
    open_source(files.source, ops, "/work/NOTES.TXT", setup.block);
    // A small block is its own write unit, so the buffer is flushed every 150 bytes.
    open_output(files.ans, ops, "/work/NOTES.ANS", output_block,
                std::min(output_block, io_write_unit));
    open_output(files.asc, ops, "/work/NOTES.ASC", output_block,
                std::min(output_block, io_write_unit));
    std::int64_t truncated = 0;
    int stopped = 0;
    try {
        truncated = write_paper(files, start_column);
        close_source(files.source);
        close_output(files.ans);
        close_output(files.asc);
    } catch (const run_error& error) {
        stopped = error.number();
        close_paper_quietly(files);
    }
    require(fs.open_handles.empty(), "every file closed");
    const std::string& ans = fs.files["/work/NOTES.ANS"];
    const std::string& asc = fs.files["/work/NOTES.ASC"];

    std::vector<std::string> lines;
    const int reader_error = read_lines(setup.bytes, lines);
    if (stopped != 0) {
        require(stopped == err::input_past_end || stopped == err::illegal_function_call,
                "the paper run stops with 62 or 5 only");
        require(ans.size() >= 110 && (ans.size() - 110) % 109 == 0, "whole colour lines");
        require(asc.size() >= 81 && asc.size() % 81 == 0, "whole plain lines");
        require((ans.size() - 110) / 109 + 1 == asc.size() / 81, "the same lines in both");
        const std::size_t written = asc.size() / 81 - 1;
        if (stopped == err::input_past_end) require(lines.empty() && written == 0, "62: no data");
        if (stopped == err::illegal_function_call) {
            const bool column_stop =
                start_column < 1 && written < lines.size() && !lines[written].empty();
            require(column_stop || reader_error == err::illegal_function_call,
                    "5: a start column below 1 at a non-empty line, or a long line");
        }
        return 0;
    }
    require(reader_error == 0, "the run completes only on a source the reader takes");
    const std::size_t count = lines.size();
    require(ans.size() == testing::converted(count).ans, "colour picture of 110 + 109 x (L + 1)");
    require(asc.size() == testing::converted(count).asc, "plain picture of 81 x (L + 2)");

    std::string want_ans = std::string(ANSI_PROLOGUE) + "\r\n" + std::string(BAR_WHITE) +
                           std::string(TOP_BORDER) + std::string(ATTR_RESET) + "\r\n";
    std::string want_asc = std::string(TOP_BORDER) + "\r\n";
    std::int64_t want_truncated = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const auto n = static_cast<std::int64_t>(i + 1);
        const std::string_view left = n % 2 ? PLAIN_LEFT : HOLE_LEFT;
        const std::string_view right = n % 2 ? PLAIN_RIGHT : HOLE_RIGHT;
        const std::string text = paper_text(lines[i], start_column);
        want_ans += ans_line(n, left, text, right);
        want_asc += std::string(left) + text + std::string(right) + "\r\n";
        const auto difference =
            static_cast<std::int16_t>(static_cast<std::int32_t>(lines[i].size()) - start_column);
        want_truncated += difference > 68 ? 1 : 0;
        if (start_column < 1) require(lines[i].empty(), "a start column below 1 never cuts");
    }
    want_ans +=
        ans_line(static_cast<std::int64_t>(count) + 1, BOTTOM_LEFT, BOTTOM_RULE, BOTTOM_RIGHT);
    want_asc +=
        std::string(BOTTOM_LEFT) + std::string(BOTTOM_RULE) + std::string(BOTTOM_RIGHT) + "\r\n";
    require(ans == want_ans, "the colour picture line by line");
    require(asc == want_asc, "the plain picture line by line");
    require(truncated == want_truncated, "the truncation count");
    return 0;
}
