/*
 * Checks that a question is recognised only when its option is the sole argument and spelled
 * exactly: no argument, a second word, capitals, a single dash or a trailing blank each give none.
 */
#include "cmdline/questions.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fanfoldr {
namespace {

TEST(Questions, OnlyTheOptionAloneIsAQuestion) {
    const std::pair<std::vector<std::string>, question> rows[] = {
        {{}, question::none},
        {{"--help"}, question::help},
        {{"--version"}, question::version},
        {{"--help", "3"}, question::none},
        {{"notes", "--version"}, question::none},
        {{"--HELP"}, question::none},
        {{"-help"}, question::none},
        {{"--help "}, question::none}, // a blank quoted into the word is part of it
    };
    for (const auto& [arguments, asked] : rows)
        EXPECT_EQ(question_asked(arguments), asked) << arguments.size();
}

} // namespace
} // namespace fanfoldr
