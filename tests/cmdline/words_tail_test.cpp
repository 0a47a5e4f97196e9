/*
 * Checks the two steps from typed text to words: reading the tail drops blanks in front and raises
 * the letters, and splitting takes words off the front up to a limit and hands back what is left.
 */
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
    // The s suffix keeps the NUL inside the text; a bare literal would end there, before the
    // reader saw it.
    EXPECT_EQ(read_command_tail("notes\0 12"s), "NOTES");
    // The neighbours of the letter ranges, bytes above 7F and an LF must pass unchanged.
    EXPECT_EQ(read_command_tail("az{`@\x84\xe4\n~"), "AZ{`@\x84\xe4\n~");
    EXPECT_EQ(read_command_tail("   "), "");
}

struct split_case {
    const char* text;
    std::int16_t limit;
    std::vector<std::string> words;
    const char* leftover;
};

TEST(SplitWords, TakesWordsOffTheFrontAndLeavesTheRest) {
    const split_case cases[] = {
        {"A B C  ", 2, {"A", "B"}, "C  "},
        {"A   B", 1, {"A"}, "B"},
        {"A B", 0, {}, "A B"},
        {"A B", -1, {}, "A B"},
        {"A", 2, {"A"}, ""},
        {"A ", 2, {"A"}, ""},
        // Texts the tail reader never yields: leading blanks give an empty word, and a text
        // of blanks alone is never used up.
        {"  A B", 2, {"", "A"}, "B"},
        {"   ", 2, {"", ""}, "   "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const split_text split = split_words(c.text, c.limit);
        EXPECT_EQ(split.words, c.words);
        EXPECT_EQ(split.rest, c.leftover);
    }
}

TEST(SplitWords, TakesNoMoreWordsThanTheTextHolds) {
    // A limit of 5 over four words must not add an empty fifth.
    const split_text split = split_words("A B C D", 5);
    EXPECT_EQ(split.words, (std::vector<std::string>{"A", "B", "C", "D"}));
    EXPECT_EQ(split.rest, "");
}

} // namespace
} // namespace fanfoldr
