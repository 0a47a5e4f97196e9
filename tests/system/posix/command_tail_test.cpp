// The tail a Linux process makes of its arguments, as the command line then reads it.
#include "cmdline/words.hpp"
#include "system/posix/command_tail.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace fanfoldr {
namespace {

std::string tail_of(std::vector<std::string> args) {
    std::vector<const char*> argv{"fanfoldr"};
    for (const auto& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    return read_command_tail(join_arguments(static_cast<int>(argv.size()) - 1, argv.data()));
}

TEST(CommandTail, ArgumentsJoinWithOneBlankAndQuotedOnesKeepTheirs) {
    EXPECT_EQ(tail_of({}), "");
    EXPECT_EQ(tail_of({"notes", "12", "x"}), "NOTES 12 X");
    EXPECT_EQ(tail_of({"notes 12 more words  "}), "NOTES 12 MORE WORDS  ");
    EXPECT_EQ(tail_of({"", "notes", ""}), "NOTES ");
    EXPECT_EQ(tail_of({"\tnotes\t"}), "\tNOTES\t");

    const split_text split = split_words(tail_of({"notes\t12"}), MAX_WORDS);
    ASSERT_EQ(split.words.size(), 1u);
    EXPECT_EQ(split.words[0], "NOTES\t12");
}

// As DOS hands it over, the tail starts with the blank after the program's name, and that
// blank is one of the 126 bytes.
TEST(CommandTail, StartsWithTheBlankAfterTheNameAndHoldsTheFirst126Bytes) {
    EXPECT_EQ(join_arguments(1, std::vector<const char*>{"fanfoldr", nullptr}.data()), "");
    EXPECT_EQ(join_arguments(3, std::vector<const char*>{"fanfoldr", "notes", "12"}.data()),
              " notes 12");
    EXPECT_EQ(tail_of({std::string(200, 'a')}), std::string(125, 'A'));
    // The joining blank is the 126th byte; what follows is cut, the blank stays.
    EXPECT_EQ(tail_of({std::string(124, 'a'), "b"}), std::string(124, 'A') + " ");
    EXPECT_EQ(tail_of({std::string(120, 'a'), "bcdefghij", "k"}), std::string(120, 'A') + " BCDE");
    // Leading blanks count towards the 126 before they are skipped.
    EXPECT_EQ(tail_of({std::string(100, ' ') + std::string(50, 'n')}), std::string(25, 'N'));
    // A 122-byte first word and column 123: the column's third digit is the 127th byte.
    std::string stem_and_column = tail_of({"notes" + std::string(117, ' '), "123"});
    EXPECT_EQ(stem_and_column.substr(stem_and_column.size() - 3), " 12");
}

} // namespace
} // namespace fanfoldr
