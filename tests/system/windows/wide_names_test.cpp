// The option command line's names: UTF-16 there and back through UTF-8, and the system's split
// of a command line.
#include "system/windows/wide_names.hpp"

#include <gtest/gtest.h>

#include <utility>

#include <string>
#include <vector>

namespace fanfoldr {
namespace {

TEST(WideNames, EveryNameTheSystemAllowsComesBackUnchanged) {
    const std::pair<std::wstring, std::string> names[] = {
        {L"notes.txt", "notes.txt"},
        {L"caf\u00E9 \u2014", "caf\xC3\xA9 \xE2\x80\x94"},
        {L"\U0001F4C4", "\xF0\x9F\x93\x84"},                // a pair of surrogates is one character
        {std::wstring(1, wchar_t(0xD800)), "\xED\xA0\x80"}, // a lone one keeps its own bytes
        {std::wstring{L'a', wchar_t(0xDC00), L'b'}, "a\xED\xB0\x80"
                                                    "b"},
    };
    for (const auto& [wide, bytes] : names) {
        EXPECT_EQ(utf8_from_utf16(wide), bytes);
        EXPECT_EQ(utf16_from_utf8(bytes), wide);
    }
}

TEST(WideNames, ArgumentsAreTheSystemsSplitWithoutTheProgramName) {
    EXPECT_EQ(command_arguments(L"fanfoldr.exe --column=5 \"my notes.txt\""),
              (std::vector<std::string>{"--column=5", "my notes.txt"}));
    EXPECT_EQ(command_arguments(L"\"C:\\Program Files\\fanfoldr.exe\" -- a\\\"b"),
              (std::vector<std::string>{"--", "a\"b"}));
    EXPECT_EQ(command_arguments(L"fanfoldr.exe"), std::vector<std::string>{});
}

// A message redirected to a file: the code page's bytes, CR LF at each line's end, and the
// default character for what the code page lacks (no look-alike).
TEST(WideNames, MessagesInACodePageWithCrLf) {
    const struct {
        const char* line;
        unsigned code_page;
        std::string bytes;
    } cases[] = {
        {"fanfoldr: caf\xC3\xA9.txt: File not found\n", 437,
         "fanfoldr: caf\x82.txt: File not found\r\n"},
        {"fanfoldr: caf\xC3\xA9.txt: File not found\n", 65001,
         "fanfoldr: caf\xC3\xA9.txt: File not found\r\n"},
        {"caf\xC3\xA9\n", 1252, "caf\xE9\r\n"},
        {"a\xE2\x86\x92\xEF\xBC\x8F"
         "b\r\n",
         437, "a??b\r\n"}, // an arrow, a fullwidth solidus
        {"two\nlines\n", 437, "two\r\nlines\r\n"},
        {"", 437, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text_in_code_page(c.line, c.code_page), c.bytes) << c.line;
}

// The blanks and dots that Windows drops from the end of a path's last part.
TEST(WideNames, TheNameWindowsOpens) {
    const std::pair<const char*, const char*> cases[] = {
        {"b.txt.", "b.txt"},
        {"b.txt ", "b.txt"},
        {"b.txt. . ", "b.txt"},
        {"dir\\b.txt..", "dir\\b.txt"},
        {"out ", "out"},
        {"out \\", "out \\"},
        {".", "."},
        {"..", ".."},
        {"dir\\..", "dir\\.."},
        {"c:.", "c:."},
        {"notes.txt", "notes.txt"},
        {"a b.txt", "a b.txt"},
        {"dir./x. ", "dir./x"},
    };
    for (const auto& [typed, opened] : cases) EXPECT_EQ(name_windows_opens(typed), opened) << typed;
}

} // namespace
} // namespace fanfoldr
