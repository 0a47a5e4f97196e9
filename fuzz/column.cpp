// The number reading of the column word, and the command tail and its split, on arbitrary bytes.
//
// - column_value gives a value in 16 bits, or the run error "Overflow" or "Type mismatch",
//   never anything else (UBSan watches the arithmetic); it is number_value rounded half to
//   even, and "Overflow" exactly when that rounding leaves -32768 to 32767;
// - number_value is never NaN or infinite;
// - a plain decimal word of at most 18 significant digits, with an exponent of at most 3
//   digits, reads as exactly the double that strtod gives for it (correct rounding);
// - the tail holds no a to z and starts with no blank; the split takes at most 2 words, each
//   non-empty and without a blank, and the words, blanks and leftover give back the tail.
#include "check.hpp"

#include "base/run_error.hpp"
#include "cmdline/words.hpp"

#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

using namespace fanfoldr;
using fanfoldr::fuzzing::require;

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The word as strtod would take it, when it is a plain decimal number it can compare.
std::optional<std::string> plain_decimal(std::string_view word) {
    std::string text;
    std::size_t i = 0, significant = 0;
    bool leading = true;
    if (i < word.size() && (word[i] == '+' || word[i] == '-')) text += word[i++];
    const std::size_t mantissa_start = i;
    bool point = false;
    for (; i < word.size() && (is_digit(word[i]) || (word[i] == '.' && !point)); ++i) {
        if (word[i] == '.') {
            point = true;
        } else if (word[i] != '0' || !leading) {
            leading = false;
            ++significant;
        }
        text += word[i];
    }
    if (i == mantissa_start || significant > 18) return std::nullopt;
    if (text.find_first_of("0123456789") == std::string::npos) return std::nullopt;
    if (i < word.size() && (word[i] == 'E' || word[i] == 'D' || word[i] == 'e' || word[i] == 'd')) {
        text += 'E';
        ++i;
        if (i < word.size() && (word[i] == '+' || word[i] == '-')) text += word[i++];
        const std::size_t digits = i;
        for (; i < word.size() && is_digit(word[i]); ++i) text += word[i];
        if (i - digits > 3) return std::nullopt;
        if (i == digits) text += '0';
    }
    if (i != word.size()) return std::nullopt;
    return text;
}

void check_number(std::string_view word) {
    std::optional<double> value;
    int value_error = 0;
    try {
        value = number_value(word);
    } catch (const run_error& error) {
        value_error = error.number();
    }
    std::optional<std::int16_t> column;
    int column_error = 0;
    try {
        column = column_value(word);
    } catch (const run_error& error) {
        column_error = error.number();
    }
    require(column_error == 0 || column_error == err::overflow ||
                column_error == err::type_mismatch,
            "column_value raises only Overflow and Type mismatch");
    require(value_error == 0 || value_error == err::overflow || value_error == err::type_mismatch,
            "number_value raises only Overflow and Type mismatch");
    if (value_error != 0) {
        require(column_error == value_error, "the column fails as its number does");
        return;
    }
    require(std::isfinite(*value), "a number is finite");
    const double rounded = std::nearbyint(*value); // the default mode: half to even
    if (rounded < -32768.0 || rounded > 32767.0) {
        require(column_error == err::overflow, "Overflow outside 16 bits");
    } else {
        require(column && *column == static_cast<std::int16_t>(rounded),
                "the column is its number rounded half to even");
    }
    if (const auto text = plain_decimal(word)) {
        const double expected = std::strtod(text->c_str(), nullptr);
        if (std::isfinite(expected)) require(*value == expected, "a decimal rounds correctly");
    }
}

void check_split(std::string_view raw) {
    std::string tail = read_command_tail(raw);
    require(tail.find_first_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos,
            "the tail is upper case");
    require(tail.find_first_of(std::string_view("\r\0", 2)) == std::string::npos,
            "the tail stops at CR or NUL");
    require(tail.empty() || tail.front() != ' ', "the tail starts with no blank");
    const std::string original = tail;
    split_text split = split_words(tail, MAX_WORDS);
    tail = std::move(split.rest);
    const auto count = static_cast<std::int16_t>(split.words.size());
    require(count >= 0 && count <= MAX_WORDS, "at most two words");
    std::string joined;
    for (const std::string& word : split.words) {
        require(!word.empty() && word.find(' ') == std::string::npos, "a word has no blank");
        joined += word;
        // The blanks after each word, as many as the original holds there.
        while (joined.size() < original.size() && original[joined.size()] == ' ') joined += ' ';
    }
    require(tail.empty() || tail.front() != ' ', "the leftover starts with no blank");
    require(count == MAX_WORDS || tail.empty(), "a leftover only after two words");
    require(joined + tail == original, "words, blanks and leftover give back the tail");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    check_number(bytes);
    check_split(bytes);
    return 0;
}
