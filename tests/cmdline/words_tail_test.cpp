#include "cmdline/words.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace fanfoldr {
namespace {

TEST(CommandTail, ReadingStopsAtCrOrNulAndUpperCasesOnlyAsciiLetters) {
    using namespace std::string_literals;
    EXPECT_EQ(read_command_tail("  notes 12\r more"), "NOTES 12");
    EXPECT_EQ(read_command_tail("notes\0 12"s), "NOTES");
    EXPECT_EQ(read_command_tail("az{`@\x84\xe4\n~"), "AZ{`@\x84\xe4\n~");
    EXPECT_EQ(read_command_tail("   "), "");
}

struct split_case {
    const char* text;
    std::int16_t limit;
    const char* entry1;
    const char* entry2;
    int count;
    const char* leftover;
};

TEST(SplitWords, TakesWordsOffTheFrontAndLeavesTheRest) {
    const split_case cases[] = {
        {"A B C  ", 2, "A", "B", 2, "C  "},
        {"A   B", 1, "A", "old2", 1, "B"},
        {"A B", 0, "old1", "old2", 0, "A B"},
        {"A B", -1, "old1", "old2", 0, "A B"},
        {"A", 2, "A", "old2", 1, ""},
        {"A ", 2, "A", "old2", 1, ""},
        // Texts the tail reader never yields: leading blanks give an empty word, and a text
        // of blanks alone is never used up.
        {"  A B", 2, "", "A", 2, "B"},
        {"   ", 2, "", "", 2, "   "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        std::array<std::string, 2> words{"old1", "old2"};
        std::int16_t count = -5;
        split_words(text, words, c.limit, count);
        EXPECT_EQ(words[0], c.entry1);
        EXPECT_EQ(words[1], c.entry2);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(text, c.leftover);
    }
}

TEST(SplitWords, NeverWritesPastTheWordList) {
    std::string text = "A B C D";
    std::array<std::string, 2> words;
    std::int16_t count = 0;
    split_words(text, words, 5, count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(text, "C D");
}

} // namespace
} // namespace fanfoldr
