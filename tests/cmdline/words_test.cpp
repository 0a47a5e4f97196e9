/*
 * Checks the path from the typed command tail to a start column. parse_command cuts the tail into
 * a stem, an optional column word and a rest; column_value turns the column word into a
 * sixteen-bit column, and number_value gives the double such a word stands for. Fixed tables pin
 * the odd corners, and two loops with fixed seeds compare the reader with strtod and feed it
 * random bytes. whole_name_meant is tested apart, on tails that may hold a file name in today's
 * style.
 */
#include "cmdline/words.hpp"

#include "base/run_error.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace fanfoldr {
namespace {

// Makes blanks and line ends readable in failure messages; other bytes pass through unchanged, so
// a control byte such as ESC still reaches the test output.
std::string visible(std::string_view s) {
    std::string out;
    for (const char c : s) {
        if (c == ' ')
            out += "·";
        else if (c == '\t')
            out += "⇥";
        else if (c == '\r')
            out += "<CR>";
        else if (c == '\n')
            out += "<LF>";
        else
            out += c;
    }
    return out;
}

// The start column a word gives, or the message of the run error it stops with.
struct column_outcome {
    // column_of fills one of the two fields and leaves the other empty, so a test can tell a
    // column of 0 from a run that stopped.
    std::optional<int> column;
    std::string stops;
};

// Only a run_error becomes an outcome; another exception type would leave this function and fail
// the test that called it.
column_outcome column_of(std::string_view word) {
    try {
        return {column_value(word), {}};
    } catch (const run_error& e) {
        return {std::nullopt, e.what()};
    }
}

// Lies outside the sixteen-bit range of a column, so it cannot be mistaken for an expected value.
constexpr int not_derived = -99999;

struct typed_case {
    const char* typed; // nullptr: nothing after the program name
    const char* entry1;
    const char* entry2;
    int count;
    const char* leftover;
    int column;        // when `stops` is empty
    const char* stops; // the message the run stops with, or ""
};

// From what the user typed to the two words, the leftover and the start column, the way the
// main flow reads them.
TEST(CommandWords, TypedTextToWordsLeftoverAndStartColumn) {
    // Only blanks part the words, so a tab stays inside one: "notes 1\t2" gives the column word
    // "1\t2", which the number reader takes as 12. Halves round to the even neighbour, so 2.5
    // gives 2 and 3.5 gives 4. The rest keeps its trailing blanks. In rows that stop, the column
    // of 0 is only a filler.
    const typed_case cases[] = {
        {nullptr, "", "", 0, "", 1, ""},
        {"    ", "", "", 0, "", 1, ""},
        {"notes", "NOTES", "", 1, "", 1, ""},
        {"  notes   ", "NOTES", "", 1, "", 1, ""},
        {"notes 12", "NOTES", "12", 2, "", 12, ""},
        {"notes    12   ", "NOTES", "12", 2, "", 12, ""},
        {"Notes 12 more words  ", "NOTES", "12", 2, "MORE WORDS  ", 12, ""},
        {"notes\t12", "NOTES\t12", "", 1, "", 1, ""},
        {"notes 1\t2", "NOTES", "1\t2", 2, "", 12, ""},
        {"c:\\docs\\notes 5", "C:\\DOCS\\NOTES", "5", 2, "", 5, ""},
        // The stem's "." sends the run to the usage screen before the column is derived.
        {"notes.txt 5", "NOTES.TXT", "5", 2, "", not_derived, ""},
        {"notes 0", "NOTES", "0", 2, "", 0, ""},
        {"notes -3", "NOTES", "-3", 2, "", -3, ""},
        {"notes 1.5", "NOTES", "1.5", 2, "", 2, ""},
        {"notes 2.5", "NOTES", "2.5", 2, "", 2, ""},
        {"notes 3.5", "NOTES", "3.5", 2, "", 4, ""},
        {"notes 2.51", "NOTES", "2.51", 2, "", 3, ""},
        {"notes abc", "NOTES", "ABC", 2, "", 0, ""},
        {"notes 12abc", "NOTES", "12ABC", 2, "", 12, ""},
        {"notes 1.2.3", "NOTES", "1.2.3", 2, "", 1, ""},
        {"notes 1e2", "NOTES", "1E2", 2, "", 100, ""},
        {"notes 25d-1", "NOTES", "25D-1", 2, "", 2, ""},
        {"notes &h1f", "NOTES", "&H1F", 2, "", 31, ""},
        {"notes &17", "NOTES", "&17", 2, "", 15, ""},
        {"notes &hffff", "NOTES", "&HFFFF", 2, "", -1, ""},
        {"notes &h", "NOTES", "&H", 2, "", 0, ""},
        {"notes 5%", "NOTES", "5%", 2, "", 5, ""},
        {"notes 32767.4", "NOTES", "32767.4", 2, "", 32767, ""},
        {"notes 32767.5", "NOTES", "32767.5", 2, "", 0, "Overflow"},
        {"notes -32768.5", "NOTES", "-32768.5", 2, "", -32768, ""},
        {"notes 70000", "NOTES", "70000", 2, "", 0, "Overflow"},
        {"notes 1e400", "NOTES", "1E400", 2, "", 0, "Overflow"},
        {"notes 1.5%", "NOTES", "1.5%", 2, "", 0, "Type mismatch"},
        {"notes 70000%", "NOTES", "70000%", 2, "", 0, "Type mismatch"},
        {"notes 70000&", "NOTES", "70000&", 2, "", 0, "Overflow"},
    };
    for (const auto& c : cases) {
        // The null check comes before visible() because a string_view cannot be built from a null
        // pointer; the parser gets an empty string for that row.
        SCOPED_TRACE(c.typed ? visible(c.typed) : "(nothing)");
        const command typed = parse_command(c.typed ? c.typed : "");
        // The count is rebuilt from the parsed parts: a column word means two words, otherwise the
        // stem alone decides between one and none.
        const int count = typed.column_word ? 2 : typed.stem.empty() ? 0 : 1;

        EXPECT_EQ(typed.stem, c.entry1);
        EXPECT_EQ(typed.column_word.value_or(""), c.entry2);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(visible(typed.rest), visible(c.leftover));
        // The words and the rest have been checked by now; only the column is skipped.
        if (c.column == not_derived) continue;
        // Without a column word the column is 1 and the number reader is not called. A word that
        // holds no number is another matter: "notes abc" gives 0.
        const column_outcome got =
            typed.column_word ? column_of(*typed.column_word) : column_outcome{1, {}};
        if (*c.stops) {
            EXPECT_EQ(got.stops, c.stops);
        } else {
            // Comparing the message first makes an unexpected stop show its text, not just a
            // missing column.
            EXPECT_EQ(got.stops, "");
            EXPECT_EQ(got.column, c.column);
        }
    }
}

struct number_case {
    const char* word;
    int column;
    const char* stops;
};

TEST(ColumnValue, HarderCornersOfTheNumberReader) {
    // A type mark is checked before the column's range. 70000% is a type mismatch because % takes
    // sixteen bits, while 70000& passes its mark and then overflows the column. Prefixed numbers
    // wrap: &HFFFF is -1, but with the & mark it stays 65535 and overflows. A sign after the
    // prefix also prevents the wrap, so &H-8000 is -32768 and &H-FFFF, being -65535, overflows.
    const number_case cases[] = {
        // Eighteen significant digits; leading zeros are not among them.
        {"0000000000000000000000032767", 32767, ""},
        {"0.00000000000000000000025E22", 2, ""},
        {"1234567890123456789012E-18", 1235, ""}, // digits past the 18th count as zeros
        {"000000000000000000000005%", 5, ""},
        // Exponents.
        {"15E-1", 2, ""},
        {"1e2", 100, ""},
        {"1E", 1, ""},
        {"5D+", 5, ""},
        {"1E2.5", 100, ""},
        {"1E2E3", 100, ""},
        {"2E+-1", 2, ""},
        {"3+4", 3, ""},
        {"--5", 0, ""},
        {"E5", 0, ""},
        {"1E-400", 0, ""},
        {"0E99999999999999999999", 0, ""},
        {"1E-99999999999999999999", 0, ""},
        {"1E99999999999999999999", 0, "Overflow"},
        {"-1E400", 0, "Overflow"},
        {"1E400#", 0, "Overflow"},
        {"5E%", 0, "Type mismatch"},
        {"5.%", 0, "Type mismatch"},
        // Half to even at both ends of the range.
        {"-2.5", -2, ""},
        {"-1.5", -2, ""},
        {"0.5", 0, ""},
        {"-0.5", 0, ""},
        {"-32768.51", 0, "Overflow"},
        {"32766.5", 32766, ""},
        // Tabs, line ends and blanks inside a decimal number; only blanks, tabs and LF in front.
        {"1\r2", 12, ""},
        {"1\n2", 12, ""},
        {"-\t3", -3, ""},
        {"3\t.\t5", 4, ""},
        {"1\tE\t2", 100, ""},
        {"\n\t 7", 7, ""},
        {"5\t%", 5, ""},
        {"1.5\t%", 0, "Type mismatch"},
        {"\t&H1F", 31, ""},
        {"&H1\t2", 1, ""},
        // Octal, and the lone "&" whose next character is the first one read.
        {"&O17", 15, ""},
        {"&o777", 511, ""},
        {"&O18", 1, ""},
        {"&O8", 0, ""},
        {"&8", 0, ""},
        {"&18", 1, ""},
        {"&", 0, ""},
        {"&-7", -7, ""},
        {"&O37777777777", -1, ""},
        // Signs: after the prefix only, one of them.
        {"&H-10", -16, ""},
        {"&H+1F", 31, ""},
        {"&H--1", 0, ""},
        {"-&H10", 0, ""},
        {"+&H10", 0, ""},
        {"&H-8000", -32768, ""},
        {"&H-FFFF", 0, "Overflow"},
        // Sixteen-bit reading of prefixed numbers, and digits beyond 32 bits.
        {"&H8000", -32768, ""},
        {"&H7FFF", 32767, ""},
        {"&H10000", 0, "Overflow"},
        {"&HFFFFFFFF", -1, ""},
        {"&H000000000FFFF", -1, ""},
        {"&H100000000", 0, "Overflow"},
        {"&O40000000000", 0, "Overflow"},
        {"&HFFFF&", 0, "Overflow"},
        {"&HFFFFFFFF&", -1, ""},
        {"&H&", 0, ""},
        // Type marks.
        {"5!", 5, ""},
        {"5#", 5, ""},
        {"-32768%", -32768, ""},
        {"32767%", 32767, ""},
        {"32768%", 0, "Type mismatch"},
        {"%", 0, "Type mismatch"},
        {"-%", 0, "Type mismatch"},
        {"1E2%", 0, "Type mismatch"},
        {"&HFFFF%", -1, ""},
        {"&H10000%", 0, "Type mismatch"},
        {"&H%", 0, "Type mismatch"},
        {"2147483648&", 0, "Type mismatch"},
        {"-2147483648&", 0, "Overflow"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(visible(c.word));
        const column_outcome got = column_of(c.word);
        if (*c.stops) {
            EXPECT_EQ(got.stops, c.stops);
        } else {
            EXPECT_EQ(got.stops, "");
            EXPECT_EQ(got.column, c.column);
        }
    }
}

TEST(NumberValue, RoundsTheDecimalValueOnceToTheNearestDouble) {
    // Repeated scaling by ten drifts in the last bits on these.
    EXPECT_EQ(number_value("0.00003"), 3e-5);
    EXPECT_EQ(number_value("3E-5"), 3e-5);
    EXPECT_EQ(number_value("123456789012345678E-5"), 123456789012345678e-5);
    EXPECT_EQ(number_value("0.1"), 0.1);
    EXPECT_EQ(number_value("-2.51D0"), -2.51);
    // This decimal lies slightly above DBL_MAX but less than half a step away, so it rounds down
    // to it. One more in the last digit passes the half-way point and must raise an error instead
    // of giving infinity.
    EXPECT_EQ(number_value("1.7976931348623158E308"), DBL_MAX);
    EXPECT_THROW(number_value("1.7976931348623159E308"), run_error);
    // The smallest subnormal double must survive and not be flushed to zero.
    EXPECT_EQ(number_value("4.9406564584124654E-324"), 4.9406564584124654e-324);
}

TEST(NumberValue, DigitsPastTheEighteenthAreZeros) {
    // 2^54 + 2 lies half way between two doubles; its nineteenth digit would tip it upward.
    EXPECT_EQ(number_value("18014398509481986.01"), 18014398509481984.0);
    // Here the tipping digit is the eighteenth, so it still counts and the value rounds up.
    EXPECT_EQ(number_value("18014398509481986.1"), 18014398509481988.0);
    EXPECT_EQ(number_value("1234567890123456789012"), 1234567890123456780000.0);
    // The sixteen-bit limit belongs to the column, not to the number: the same word overflows in
    // column_value.
    EXPECT_EQ(number_value("&H10000"), 65536.0);
}

TEST(NumberValue, AgreesWithTheLibraryOnPlainDecimals) {
    // Plain forms with at most 18 significant digits read the same as the C library reads them.
    std::uint32_t seed = 12345;
    // A linear congruential generator with a fixed seed, so a failure repeats on the next run. The
    // low eight bits are dropped because they have short periods when the arithmetic wraps at a
    // power of two.
    const auto next = [&](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    for (int round = 0; round < 5000; ++round) {
        std::string word;
        if (next(3) == 0) word += next(2) ? '-' : '+';
        const auto int_digits = next(10);
        // Keeps the total within 18 digits, past which the reader and strtod would part: with 9
        // integer digits, next(10) allows at most 9 more.
        const auto frac_digits = next(19 - int_digits);
        for (std::uint32_t i = 0; i < int_digits; ++i) word += static_cast<char>('0' + next(10));
        word += '.';
        for (std::uint32_t i = 0; i < frac_digits; ++i) word += static_cast<char>('0' + next(10));
        // A point with no digit on either side is not a number to strtod, so one digit is added.
        if (int_digits + frac_digits == 0) word += '0';
        if (next(2)) {
            word += 'E';
            word += next(2) ? '-' : '+';
            // Exponents up to 329 in both directions reach overflow as well as subnormals and
            // zero.
            word += std::to_string(next(330));
        }
        SCOPED_TRACE(word);
        const double expected = std::strtod(word.c_str(), nullptr);
        // strtod reports overflow as infinity, where the reader must raise a run error.
        if (std::isinf(expected)) {
            EXPECT_THROW(number_value(word), run_error);
        } else {
            EXPECT_EQ(number_value(word), expected);
        }
    }
}

TEST(NumberValue, AnyWordEndsInAValueOrARunError) {
    // Sanitizer builds check that no input takes the reader into undefined behaviour.
    const std::string alphabet = "0123456789.+-EeDdHhOo&%!#\t\r\n FAZ\x80";
    std::uint32_t seed = 99;
    for (int round = 0; round < 20000; ++round) {
        std::string word;
        // The length, 0 to 39, comes from the seed as the previous round left it; the first round
        // has 99 >> 4, so 6 characters.
        for (int n = static_cast<int>((seed >> 4) % 40); n > 0; --n) {
            seed = seed * 1664525u + 1013904223u;
            word += alphabet[(seed >> 8) % alphabet.size()];
        }
        // Moves the seed on even when the word was empty. Without this step a length of zero would
        // leave the seed unchanged, and each later round would test the empty word again.
        seed = seed * 1664525u + 1013904223u;
        try {
            const double v = number_value(word);
            EXPECT_FALSE(std::isnan(v) || std::isinf(v)) << visible(word);
            (void)column_of(word);
        } catch (const run_error& e) {
            // Only number_value can bring control here, since column_of catches its own run
            // errors; no other error number is allowed for a malformed word.
            EXPECT_TRUE(e.number() == err::overflow || e.number() == err::type_mismatch);
        }
    }
}

// No value means that the tail holds no sign of a file name in today's style. "NAME" stands in
// when a dash gives the style away but no usable name follows, or when the name holds control
// bytes. Option words and plain numbers are passed over in the search, so " -w 132 services" gives
// "services" and " - 5" gives "NAME".
TEST(WholeNameMeant, AFirstWordWithADotOrAnyWordWithADashIsAFileNamedTodaysWay) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"", std::nullopt},
        {"   ", std::nullopt},
        {" notes", std::nullopt},
        {" notes 5", std::nullopt},
        {" notes 5 x.y", std::nullopt}, // only the first word's dot tells
        {" NOTES.TXT", "NOTES.TXT"},
        {" notes.txt 5", "notes.txt"},
        {" services --width=132", "services"},
        {" -w 132 services", "services"},
        {"\t-q\tmy.log", "my.log"},
        {" .bashrc", ".bashrc"},
        {" -x", "NAME"},
        {" - 5", "NAME"},
        {" 2024.log", "2024.log"},
        {" x\x1b]0;pwned\a.txt", "NAME"}, // no escape reaches the terminal
        {" caf\xC3\xA9.txt", "caf\xC3\xA9.txt"},
    };
    for (const auto& [tail, name] : cases) EXPECT_EQ(whole_name_meant(tail), name) << tail;
}

} // namespace
} // namespace fanfoldr
