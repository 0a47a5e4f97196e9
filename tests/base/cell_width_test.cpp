#include "base/cell_width.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <string>
#include <vector>

namespace fanfoldr {
namespace {

// Where the table means to differ from glibc's wcwidth, and why.
bool known_difference(char32_t c) {
    // Regional indicators: one alone is an emoji of two cells (Emoji_Presentation); glibc gives
    // each one cell, so that a pair is two.
    if (c >= 0x1F1E6 && c <= 0x1F1FF) return true;
    // Neutral or ambiguous by Unicode, two cells by glibc's own choice: the hexagram symbols and
    // the circled numbers on black squares.
    if ((c >= 0x4DC0 && c <= 0x4DFF) || (c >= 0x3248 && c <= 0x324F)) return true;
    return false;
}

TEST(CellWidth, AgreesWithGlibcWhereBothKnowTheCharacter) {
    const char* saved = std::setlocale(LC_CTYPE, nullptr);
    const std::string old = saved ? saved : "C";
    if (!std::setlocale(LC_CTYPE, "C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 locale";
    std::vector<char32_t> differ;
    int compared = 0;
    for (char32_t c = 0x20; c < 0x110000; ++c) {
        if ((c >= 0xD800 && c < 0xE000) || (c >= 0x7F && c < 0xA0)) continue;
        const int theirs = ::wcwidth(static_cast<wchar_t>(c));
        // -1: a character glibc does not know (unassigned in its Unicode), or a line separator.
        if (theirs < 0 || known_difference(c)) continue;
        ++compared;
        if (cell_width(c) != theirs) differ.push_back(c);
    }
    std::setlocale(LC_CTYPE, old.c_str());
    EXPECT_GT(compared, 250000);
    std::string listed;
    for (std::size_t i = 0; i < differ.size() && i < 20; ++i)
        listed += " U+" + std::to_string(static_cast<unsigned long>(differ[i]));
    EXPECT_TRUE(differ.empty()) << differ.size() << " differ (decimal):" << listed;
}

TEST(CellWidth, TheCharactersOfEachKind) {
    struct row {
        char32_t c;
        int cells;
        std::uint8_t flags;
    };
    const row rows[] = {
        {U'A', 1, 0},
        {U'\u00E9', 1, 0},
        {U'\u03A9', 1, 0}, // Latin, Greek
        {U'\u0416', 1, 0},
        {U'\u05D0', 1, 0},
        {U'\u0627', 1, 0}, // Cyrillic, Hebrew, Arabic
        {U'\u4E2D', 2, 0},
        {U'\uD55C', 2, 0},
        {U'\uFF21', 2, 0}, // CJK, Hangul, fullwidth
        {U'\u3000', 2, 0},
        {U'\U0001F600', 2, 0},
        {U'\u231A', 2, 0}, // ideographic space, emoji
        {U'\u2764', 1, cells::emoji_text},
        {U'\u263A', 1, cells::emoji_text},
        {U'\U0001F1E9', 2, cells::regional},
        {U'\u0301', 0, 0}, // a combining mark
        {U'\u200B', 0, 0},
        {U'\u200C', 0, 0},
        {U'\u200D', 0, 0}, // the joiners
        {U'\uFE0F', 0, 0},
        {U'\uFE0E', 0, 0},
        {U'\U000E0067', 0, 0}, // selectors, tag
        {U'\u1161', 0, 0},
        {U'\u00AD', 1, 0},
        {U'\u0600', 1, 0},
        {U'\U00020000', 2, 0},
        {U'\U0002FFFD', 2, 0},
        {U'\U000E0100', 0, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(static_cast<unsigned long>(r.c));
        EXPECT_EQ(cell_width(r.c), r.cells);
        EXPECT_EQ(cells::entry(r.c) & cells::width_mask, r.cells);
        EXPECT_EQ(cells::entry(r.c) & (cells::emoji_text | cells::regional), r.flags);
    }
    // Digits, # and * are emoji of one cell, before a keycap's U+FE0F.
    EXPECT_EQ(cells::entry(U'1'), 1 | cells::emoji_text);
}

} // namespace
} // namespace fanfoldr
