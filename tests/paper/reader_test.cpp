#include "base/run_error.hpp"
#include "paper/reader.hpp"
#include "support/memory_files.hpp"
#include "support/source_file.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fanfoldr {
namespace {

using fanfoldr::testing::open_source;

using testing::memory_files;

// lines and at_end run in parallel: at_end[i] is the end test's answer right after lines[i]. An
// error of 0 means that none was raised; lines read before an error are kept.
struct read_result {
    std::vector<std::string> lines;
    std::vector<bool> at_end;
    int error = 0;
};

// Reads the whole source the way the paper run does: a line, then the end test.
read_result read_all(const std::string& bytes, std::size_t chunk, std::size_t buffer = 512) {
    memory_files fs;
    fs.files["/work/S.TXT"] = bytes;
    // Limits how many bytes one read hands over; 0 sets no limit. It is separate from the block
    // size, so short reads and small blocks can be tried independently.
    fs.read_chunk = chunk;
    const file_system ops = fs.seam();
    source_reader source;
    open_source(source, ops, "/work/S.TXT", buffer);
    read_result result;
    try {
        do {
            // Copied into a string at once, because the returned view points into the reader's
            // block, which the next read may refill. Reading comes before the first end test, so a
            // source holding only an end mark raises an error instead of giving zero lines.
            result.lines.emplace_back(read_source_line(source));
            result.at_end.push_back(source_at_end(source));
        } while (!result.at_end.back());
    } catch (const run_error& e) {
        result.error = e.number();
    }
    close_source(source);
    return result;
}

struct reader_case {
    std::string source;
    std::vector<std::string> lines;
    std::vector<bool> at_end;
    int error = 0;
};

// NUL needs the counted constructor: a string built from the literal "\0" would be empty. These
// constants must stay above worked_examples, whose initialiser uses them, since objects in one
// file are initialised in order of definition.
const std::string CR = "\r", LF = "\n", NUL(1, '\0'), EOFM = "\x1a", TAB = "\t";

// A CR ends a line and takes one following LF with it, but a CR right after a data LF is data
// itself. In A LF CR CR LF B the first CR is therefore kept and the second ends the line. NULs are
// dropped, yet a lone NUL still makes one empty line. An end mark hides the rest, and right after
// a line end it adds no line.
const std::vector<reader_case> worked_examples = {
    {"AB" + CR + LF + "C" + CR + LF, {"AB", "C"}, {false, true}},
    {"AB" + CR + LF + "C", {"AB", "C"}, {false, true}},
    {"A" + CR + "B" + CR, {"A", "B"}, {false, true}},
    {"A" + CR + CR + LF + "B", {"A", "", "B"}, {false, false, true}},
    {CR + LF + CR + LF, {"", ""}, {false, true}},
    {"A" + LF + "B" + LF, {"A" + LF + "B" + LF}, {true}},
    {"A" + LF + CR + "B" + CR + LF, {"A" + LF + CR + "B"}, {true}},
    {"A" + LF + CR + CR + LF + "B", {"A" + LF + CR, "B"}, {false, true}},
    {"A" + CR + LF + LF + "B" + CR + LF, {"A", LF + "B"}, {false, true}},
    {CR + LF, {""}, {true}},
    {CR, {""}, {true}},
    {LF, {LF}, {true}},
    {NUL, {""}, {true}},
    {"A" + NUL + "B" + CR + LF, {"AB"}, {true}},
    {"A" + TAB + "B", {"A" + TAB + "B"}, {true}},
    {"AB" + CR + LF + EOFM, {"AB"}, {true}},
    {"A" + EOFM + "B" + CR + LF, {"A"}, {true}},
    {"A" + CR + EOFM, {"A"}, {true}},
    {"one" + CR + LF + "two" + LF + EOFM + "HIDDEN" + CR + LF, {"one", "two" + LF}, {false, true}},
    {EOFM, {}, {}, err::input_past_end},
    {EOFM + "AB", {}, {}, err::input_past_end},
    // Beyond the worked examples: corners of the LF run and NUL.
    {LF + NUL + "A" + CR + "B", {LF + "A", "B"}, {false, true}},
    {"A" + LF + LF + CR + "B" + CR, {"A" + LF + LF + CR + "B"}, {true}},
    {NUL + NUL + CR + "A", {"", "A"}, {false, true}},
    {"\x1b[0m\x80\xff", {"\x1b[0m\x80\xff"}, {true}},
    {"A" + CR + CR + "B", {"A", "", "B"}, {false, false, true}},
};

// Every worked example holds however the bytes arrive: one at a time, in pairs, or whole.
class ReaderExamples : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ReaderExamples, EveryWorkedExampleHolds) {
    for (const auto& example : worked_examples) {
        // Short reads are paired with a block of 3 bytes, so that even these small examples
        // straddle blocks; the unlimited run uses 512.
        const read_result got = read_all(example.source, GetParam(), GetParam() ? 3 : 512);
        SCOPED_TRACE(::testing::PrintToString(example.source));
        EXPECT_EQ(got.lines, example.lines);
        EXPECT_EQ(got.at_end, example.at_end);
        EXPECT_EQ(got.error, example.error);
    }
}

INSTANTIATE_TEST_SUITE_P(Chunks, ReaderExamples, ::testing::Values(0u, 1u, 2u));

// A NUL after every byte, as UTF-16 writes text of ASCII.
std::string with_nuls(const std::string& bytes) {
    std::string spread;
    for (const char c : bytes) spread += std::string{c, '\0'};
    return spread;
}

TEST(Reader, LongLinesComeBackWholeUpToTheLimit) {
    for (std::size_t length : {255u, 256u, 1000u, 32767u}) {
        const read_result got = read_all(std::string(length, 'x') + CR + LF + "y", 0);
        ASSERT_EQ(got.error, 0) << length;
        ASSERT_EQ(got.lines.size(), 2u);
        EXPECT_EQ(got.lines[0].size(), length);
    }
    // NULs do not count towards the limit; every other byte does, in small blocks and in one
    // that holds the whole line.
    for (const std::size_t block : {512u, 70000u}) {
        EXPECT_EQ(read_all(std::string(32767, 'x') + NUL + NUL, 0, block).error, 0);
        EXPECT_EQ(read_all(with_nuls(std::string(32767, 'x')) + CR, 0, block).error, 0);
        EXPECT_EQ(read_all(with_nuls(std::string(32768, 'x')) + CR, 0, block).error,
                  err::illegal_function_call);
        // The NUL before each byte instead, and the limit met inside a run of NULs.
        EXPECT_EQ(read_all("x" + with_nuls(std::string(32766, 'x')) + CR, 0, block).error, 0);
        EXPECT_EQ(read_all("x" + with_nuls(std::string(32767, 'x')) + CR, 0, block).error,
                  err::illegal_function_call);
        EXPECT_EQ(read_all(with_nuls(std::string(33000, 'x')) + CR, 0, block).error,
                  err::illegal_function_call);
        EXPECT_EQ(
            read_all(with_nuls(std::string(32767, 'x')) + std::string(40, '\0') + CR, 0, block)
                .error,
            0);
    }
    EXPECT_EQ(read_all(std::string(32767, 'x') + LF, 0).error, err::illegal_function_call);
    EXPECT_EQ(read_all(std::string(32768, 'x'), 0).error, err::illegal_function_call);
}

// The rules read plainly, a byte at a time: the lines the reader must give for any block size.
std::vector<std::string> plain_lines(const std::string& bytes) {
    std::vector<std::string> lines;
    // Without an end mark find gives npos, and substr then keeps the whole source.
    const std::string data = bytes.substr(0, bytes.find('\x1a'));
    std::size_t at = 0;
    while (at < data.size()) {
        std::string line;
        bool after_lf = false;
        for (; at < data.size(); ++at) {
            const char c = data[at];
            if (c == '\r' && !after_lf) break;
            // Set before the NUL test, so a NUL between LF and CR clears it: in LF NUL CR the CR
            // ends the line, though the NUL itself is dropped.
            after_lf = c == '\n';
            if (c != '\0') line += c;
        }
        // The inner loop stops on the CR without stepping over it. A CR as the last byte compares
        // unequal to CR LF and moves on by 1, which ends the outer loop with no extra empty line.
        if (at < data.size()) at += data.compare(at, 2, "\r\n") == 0 ? 2 : 1;
        lines.push_back(line);
    }
    return lines;
}

TEST(Reader, LinesAcrossBlocksComeBackTheSameForEveryBlockSize) {
    // Lines that straddle blocks with NULs to close up, LF runs, CR LF split by the block's end,
    // a long line near the limit and a line made of nothing but NULs.
    const std::string sources[] = {
        std::string(5000, 'a') + CR + LF + std::string(3000, '\0') + "b" + NUL + "c" + CR + "d",
        "x" + LF + LF + CR + std::string(700, 'y') + NUL + LF + NUL + CR + "z" + CR + LF + LF,
        std::string(32767, 'L') + CR + LF + std::string(32766, 'M') + NUL + "M" + CR + "end",
        std::string(1000, '\0') + CR + LF + std::string(999, '\0') + "q" + EOFM + "never",
        with_nuls("one" + CR + LF + std::string(3000, 'w') + CR + LF + LF + "x" + CR + "two") +
            EOFM,
    };
    for (const std::string& source : sources) {
        const std::vector<std::string> expected = plain_lines(source);
        for (std::size_t block : {1u, 2u, 3u, 7u, 64u, 511u, 4096u, 65536u}) {
            const read_result got = read_all(source, 0, block);
            ASSERT_EQ(got.error, 0) << block;
            EXPECT_TRUE(got.lines == expected) << "block " << block;
        }
    }
}

// Text with NULs in every pattern: after each byte or before it, in pairs, here and there, with
// the line ends and 1A at every place among them.
std::string mixed_nuls(unsigned seed) {
    std::string bytes;
    unsigned state = seed;
    const auto next = [&state](unsigned below) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % below;
    };
    while (bytes.size() < 20000) {
        const unsigned length = next(70);
        switch (next(6)) {
        case 0:
            bytes += with_nuls(std::string(length, static_cast<char>('a' + next(26))));
            break;
        case 1:
            bytes += NUL + with_nuls(std::string(length, 'b')).substr(0, 2 * length - 1);
            break;
        case 2:
            for (unsigned i = 0; i != length; ++i) bytes += next(3) == 0 ? NUL : "c";
            break;
        case 3:
            bytes += std::string(length, 'd');
            break;
        case 4:
            bytes += std::string(length % 5, '\0');
            break;
        default:
            bytes += next(4) == 0 ? LF : CR + (next(2) == 0 ? LF : "");
            break;
        }
    }
    return bytes;
}

TEST(Reader, NulsInEveryPatternAreClosedUpForEveryBlockSize) {
    for (unsigned seed = 1; seed <= 8; ++seed) {
        const std::string source = mixed_nuls(seed) + (seed % 2 == 0 ? EOFM + "never" : "");
        const std::vector<std::string> expected = plain_lines(source);
        for (std::size_t block : {1u, 15u, 16u, 17u, 33u, 4096u, 65536u}) {
            const read_result got = read_all(source, 0, block);
            ASSERT_EQ(got.error, 0) << block;
            EXPECT_TRUE(got.lines == expected) << "seed " << seed << ", block " << block;
        }
    }
}

TEST(Reader, EveryLineHasItsSlackAfterIt) {
    // Each line and its slack lie inside the reader's block, in every build; under the address
    // sanitizer the read of them shows it once more.
    const std::string source = "A" + CR + LF + std::string(600, 'b') + CR + std::string(40, '\0') +
                               "c" + LF + "d" + CR + LF + "e";
    for (std::size_t block : {1u, 5u, 512u}) {
        memory_files fs;
        fs.files["/work/S.TXT"] = source;
        const file_system seam = fs.seam();
        source_reader source_file;
        open_source(source_file, seam, "/work/S.TXT", block);
        unsigned sum = 0;
        do {
            const std::string_view line = read_source_line(source_file);
            const auto* block_start = reinterpret_cast<const char*>(source_file.block.memory.get());
            const char* block_end = block_start + source_file.block.memory_size;
            ASSERT_GE(line.data(), block_start) << "block " << block;
            ASSERT_LE(line.size() + line_read_slack,
                      static_cast<std::size_t>(block_end - line.data()))
                << "block " << block << ", a line of " << line.size();
            for (std::size_t i = 0; i < line.size() + line_read_slack; ++i)
                sum += static_cast<unsigned char>(line.data()[i]);
        } while (!source_at_end(source_file));
        close_source(source_file);
        EXPECT_GT(sum, 0u);
    }
}

TEST(Reader, EndTestCanBeAskedAgainWithoutConsuming) {
    memory_files fs;
    fs.files["/work/S.TXT"] = "A" + CR + "B";
    const file_system ops = fs.seam();
    source_reader source;
    open_source(source, ops, "/work/S.TXT");
    EXPECT_EQ(read_source_line(source), "A");
    // Asked twice in the middle and twice at the end: the answer must repeat, and "B" must still
    // be there to read. Reading after the end raises an error instead of giving an empty line.
    EXPECT_FALSE(source_at_end(source));
    EXPECT_FALSE(source_at_end(source));
    EXPECT_EQ(read_source_line(source), "B");
    EXPECT_TRUE(source_at_end(source));
    EXPECT_TRUE(source_at_end(source));
    EXPECT_THROW(read_source_line(source), run_error);
}

} // namespace
} // namespace fanfoldr
