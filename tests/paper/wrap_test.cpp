#include "paper/wrap.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fanfoldr {
namespace {

struct paper_line {
    std::string text;
    bool continued;
    bool operator==(const paper_line&) const = default;
};

std::vector<paper_line> wrapped(std::string_view line, std::size_t width,
                                std::int16_t start_column = 1) {
    std::vector<paper_line> lines;
    wrap_line(line, start_column, width, [&](std::string_view text, bool continued) {
        lines.push_back({std::string(text), continued});
    });
    return lines;
}

// The texts alone, the first line's flag false and every other one's true.
std::vector<std::string> texts_checked(std::string_view line, std::size_t width,
                                       std::int16_t start_column = 1) {
    std::vector<std::string> texts;
    for (const paper_line& l : wrapped(line, width, start_column)) {
        EXPECT_EQ(l.continued, !texts.empty()) << line;
        texts.push_back(l.text);
    }
    return texts;
}

TEST(WrapLine, BreaksAtTheLastBlankThatEndsAWordWithinWidthPlusOne) {
    struct wrap_case {
        const char* line;
        std::size_t width;
        std::vector<std::string> texts;
    };
    const wrap_case cases[] = {
        {"", 10, {""}},
        {"short", 10, {"short"}},
        {"exactly10!", 10, {"exactly10!"}},
        {"one two three four", 10, {"one two", "three four"}},
        // The blank right after the column is within width + 1: the first line is full.
        {"abcdefghij klm", 10, {"abcdefghij", "klm"}},
        // No blank: a hard break at the width, nothing lost.
        {"abcdefghijklmnopqrstuvwxyz", 10, {"abcdefghij", "klmnopqrst", "uvwxyz"}},
        // A blank only after more than width + 1 characters does not count.
        {"abcdefghijk lm", 10, {"abcdefghij", "k lm"}},
        // Of a run of blanks only the first, which follows the word, is a break; the others
        // stay at the start of the continuation.
        {"one   two three", 6, {"one", "  two", "three"}},
        // Indentation alone is no place to break, and is kept.
        {"        abcdefghijkl", 10, {"        ab", "cdefghijkl"}},
        {"    if (x) return y;", 10, {"    if (x)", "return y;"}},
        // A break that leaves nothing makes no further line.
        {"abcdefghij ", 10, {"abcdefghij"}},
        {"abcdefghijk", 10, {"abcdefghij", "k"}},
        // Blanks at the end that do not fit go on, as blanks.
        {"abc         ", 5, {"abc", "     ", "   "}},
        {"ab          ", 5, {"ab", "     ", "    "}},
        {"a b c d e f g h", 3, {"a b", "c d", "e f", "g h"}},
        {"x", 1, {"x"}},
        {"x y", 1, {"x", "y"}},
        {"xy z", 1, {"x", "y", "z"}},
    };
    for (const wrap_case& c : cases) EXPECT_EQ(texts_checked(c.line, c.width), c.texts) << c.line;
}

TEST(WrapLine, TheStartColumnCutsTheFrontAndTheRestWraps) {
    EXPECT_EQ(texts_checked("abcdef ghij klmn", 5, 3),
              (std::vector<std::string>{"cdef", "ghij", "klmn"}));
    EXPECT_EQ(texts_checked("abc", 5, 4), std::vector<std::string>{""});
    EXPECT_EQ(texts_checked("abc", 5, 30000), std::vector<std::string>{""});
    EXPECT_EQ(texts_checked("abc d", 5, 4), std::vector<std::string>{" d"});
}

// The rule as the words say it, one character at a time: an independent model.
std::vector<std::string> model(const std::string& line, std::size_t width) {
    std::vector<std::string> lines;
    std::string rest = line;
    while (rest.size() > width) {
        std::size_t at = std::string::npos;
        for (std::size_t i = 1; i <= width; ++i)
            if (rest[i] == ' ' && rest[i - 1] != ' ') at = i;
        if (at == std::string::npos) {
            lines.push_back(rest.substr(0, width));
            rest = rest.substr(width);
        } else {
            lines.push_back(rest.substr(0, at));
            rest = rest.substr(at + 1);
        }
    }
    if (!rest.empty() || lines.empty()) lines.push_back(rest);
    return lines;
}

TEST(WrapLine, AgreesWithTheModelAndLosesNoByteOnAnyLine) {
    std::uint32_t seed = 2025;
    const auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int round = 0; round < 20000; ++round) {
        std::string line;
        const std::size_t size = next() >> 8 & 0xFF;
        for (std::size_t i = 0; i < size; ++i) line += (next() >> 12) % 4 == 0 ? ' ' : 'a' + i % 26;
        const std::size_t width = 1 + (next() >> 10) % 30;
        const std::vector<std::string> texts = texts_checked(line, width);
        ASSERT_EQ(texts, model(line, width)) << line << " at " << width;
        // Every character but blanks comes back in order, and no more than one blank goes at
        // each break.
        std::string joined;
        std::size_t shown = 0;
        for (const std::string& text : texts) {
            EXPECT_LE(text.size(), width);
            shown += text.size();
            for (const char c : text)
                if (c != ' ') joined += c;
        }
        std::string letters;
        for (const char c : line)
            if (c != ' ') letters += c;
        EXPECT_EQ(joined, letters);
        EXPECT_LE(shown, line.size());
        EXPECT_GE(shown + texts.size(), line.size());
    }
}

// A line handed out in pieces of any sizes is laid out as the whole line is, from any start
// column, and a cut's front is the whole line's.
TEST(WrapPieces, PiecesOfAnySizeGiveTheWholeLinesPaperLines) {
    std::uint32_t seed = 11;
    const auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    line_pieces held;
    for (int round = 0; round < 5000; ++round) {
        std::string line;
        const std::size_t size = next() >> 8 & 0x1FF;
        for (std::size_t i = 0; i < size; ++i) line += (next() >> 12) % 5 == 0 ? ' ' : 'a' + i % 26;
        const std::size_t width = 1 + (next() >> 10) % 40;
        const auto start = static_cast<std::int16_t>(1 + (next() >> 10) % 50);
        std::vector<std::string> pieces;
        for (std::size_t at = 0; at < line.size() || pieces.empty();) {
            const std::size_t take = std::min<std::size_t>(line.size() - at, (next() >> 16) % 90);
            pieces.push_back(line.substr(at, take));
            at += take;
            if (at == line.size() && (next() >> 20) % 3 == 0)
                pieces.emplace_back(); // an empty last
        }
        std::size_t taken = 1;
        const auto following = [&] {
            const std::string& piece = pieces[taken++];
            return line_piece{piece, taken < pieces.size()};
        };
        std::vector<paper_line> got;
        wrap_pieces({pieces[0], pieces.size() > 1}, start, width, held, following,
                    [&](std::string_view text, bool continued) {
                        got.push_back({std::string(text), continued});
                    });
        EXPECT_EQ(got, wrapped(line, width, start)) << line << " at " << width << " from " << start;
        EXPECT_EQ(taken, pieces.size());
        taken = 1;
        const std::size_t need = start - 1 + width;
        const line_front front =
            front_of_pieces({pieces[0], pieces.size() > 1}, need, held, following);
        // A line in one piece is handed back whole, for the cut to measure.
        EXPECT_EQ(front.bytes, pieces.size() == 1 ? line : line.substr(0, need));
        EXPECT_EQ(front.longer, pieces.size() > 1 && line.size() > need);
        EXPECT_EQ(taken, pieces.size()) << "the rest of the line is read";
    }
}

} // namespace
} // namespace fanfoldr
