#include "base/quoting.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace fanfoldr {
namespace {

TEST(QuotedName, TextStaysAsItIs) {
    for (const char* name :
         {"notes.txt", "a b.txt", "it's", "caf\xC3\xA9", "\xF0\x9F\x98\x80.md", "-", ""}) {
        EXPECT_FALSE(needs_quoting(name)) << name;
        EXPECT_EQ(quoted_name(name), name);
    }
}

// What GNU ls --quoting-style=shell-escape prints for each name (a name with a quote and a
// control byte reads back the same, without its leading '').
TEST(QuotedName, ControlBytesAndInvalidUtf8AreShellEscapes) {
    const std::pair<std::string, std::string> cases[] = {
        {"x\x1B]0;pwned\a.txt", "'x'$'\\033'']0;pwned'$'\\a''.txt'"},
        {"a\nb", "'a'$'\\n''b'"},
        {"\nb", "''$'\\n''b'"},
        {"a\n", "'a'$'\\n'"},
        {std::string("\x01\x02"), "''$'\\001\\002'"},
        {"a\xFF"
         "b",
         "'a'$'\\377''b'"},
        {"c\xC2\x9B"
         "d",
         "'c'$'\\302\\233''d'"}, // U+009B, a C1 control
        {"del\x7F", "'del'$'\\177'"},
        {"t\tx", "'t'$'\\t''x'"},
        {"caf\xC3\xA9\x1B", "'caf\xC3\xA9'$'\\033'"},
        {"it's\n", "'it'\\''s'$'\\n'"},
        {std::string("n\0l", 3), "'n'$'\\000''l'"},
        {"\xF0\x80\x81\x81", "''$'\\360\\200\\201\\201'"}, // an overlong form
        {"cut\xE2\x82", "'cut'$'\\342\\202'"},             // a character cut short
    };
    for (const auto& [name, quoted] : cases) {
        EXPECT_TRUE(needs_quoting(name)) << quoted;
        EXPECT_EQ(quoted_name(name), quoted);
    }
}

} // namespace
} // namespace fanfoldr
