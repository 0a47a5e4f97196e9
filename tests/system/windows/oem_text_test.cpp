// Code page 437 against UTF-16, and the command tail cut from the raw command line.
#include "system/windows/oem_text.hpp"

#include "cmdline/words.hpp"

#include <gtest/gtest.h>

#include <string>

namespace fanfoldr {
namespace {

TEST(OemText, EveryByteSurvivesTheRoundTrip) {
    std::string all;
    for (int b = 1; b <= 0xFF; ++b) all.push_back(static_cast<char>(b));
    const std::wstring text = utf16_from_cp437(all);
    ASSERT_EQ(text.size(), all.size());
    EXPECT_EQ(cp437_from_utf16(text), all);
}

TEST(OemText, CharactersMeanTheirBytes) {
    struct pair {
        std::wstring text;
        std::string bytes;
        bool both_ways = true; // a glyph of a control byte reads as the byte, not back
    };
    const pair pairs[] = {
        {L"NOTES", "NOTES"},
        {L"\u00C7\u00E9\u00FC", "\x80\x82\x81"},                     // accented letters
        {L"\u2554\u2550\u2557\u2591\u2588", "\xC9\xCD\xBB\xB0\xDB"}, // box and block
        {L"\u03B1\u00DF\u00A0", "\xE0\xE1\xFF"}, // alpha, sharp s, no-break space
        {L"\u263A", "\x01", false},              // the glyph of a control byte
        {L"\u2302", "\x7F"},                     // the house goes back as it was typed
        {L"\t\r\x01", "\t\r\x01"},               // controls stay controls
        {L"\x7F", "\x7F", false},                // a DEL reads as the house's byte
    };
    for (const pair& p : pairs) {
        EXPECT_EQ(cp437_from_utf16(p.text), p.bytes);
        if (p.both_ways) {
            EXPECT_EQ(utf16_from_cp437(p.bytes), p.text);
        }
    }
}

TEST(OemText, CharactersThatCodePage437LacksBecomeQuestionMarks) {
    EXPECT_EQ(cp437_from_utf16(L"a\u20ACb\u0416c\u00A9"), "a?b?c?"); // euro, zhe, copyright
    // A character beyond the basic plane is one "?", not two; a lone half is one too.
    EXPECT_EQ(cp437_from_utf16(L"x\xD83D\xDE00y"), "x?y");
    EXPECT_EQ(cp437_from_utf16(L"x\xD83Dy\xDE00"), "x?y?");
}

TEST(CommandTail, StartsAfterTheProgramNameAsTheRuntimeDelimitsIt) {
    struct row {
        std::wstring line;
        std::string tail;
    };
    const row rows[] = {
        {L"fanfoldr notes 5", " notes 5"},
        {L"fanfoldr", ""},
        {L"fanfoldr ", " "},
        {L"fanfoldr\tnotes", "\tnotes"},
        {L"fanfoldr   notes  ", "   notes  "},
        {L"\"C:\\Program Files\\fanfoldr.exe\" notes", " notes"},
        {L"\"C:\\odd dir\\fanfoldr.exe\"", ""},
        {L"C:\\tools\\fanfoldr.exe \"a b\" 5", " \"a b\" 5"},
        {L"\"C:\\odd dir\"\\fanfoldr.exe notes", " notes"},
        {L"fan\"fold r\"x notes", " notes"},
        {L"\"unclosed name notes", ""},
        {L"fanfoldr caf\u00E9 \u20AC", " caf\x82 ?"},
    };
    for (const row& r : rows) EXPECT_EQ(command_tail_from(r.line), r.tail);
}

// The tail is handed over whole; reading it keeps its first 126 bytes, the blank after the
// program's name among them.
TEST(CommandTail, IsCutWhereItIsReadTheBlankAfterTheNameCounting) {
    const std::string tail = command_tail_from(L"fanfoldr " + std::wstring(200, L'x'));
    EXPECT_EQ(tail, " " + std::string(200, 'x'));
    EXPECT_EQ(read_command_tail(tail), std::string(max_tail_bytes - 1, 'X'));
    // Counted in bytes of the tail: a character beyond the basic plane is one byte.
    std::wstring wide = L"f ";
    for (int i = 0; i < 130; ++i) wide += L"\xD83D\xDE00";
    EXPECT_EQ(read_command_tail(command_tail_from(wide)), std::string(max_tail_bytes - 1, '?'));
}

} // namespace
} // namespace fanfoldr
