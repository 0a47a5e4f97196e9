// The command tail: read once, split into the stem and the start-column word.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace fanfoldr {

inline constexpr std::int16_t MAX_WORDS = 2;
inline constexpr std::size_t max_tail_bytes = 126;

// The tail as the process hands it over: the arguments after the program's name, one blank
// between each, cut to the most a command tail holds.
std::string join_arguments(int argc, const char* const* argv);

// Leading blanks skipped, copied up to the first CR or NUL, a to z upper-cased.
std::string read_command_tail(std::string_view raw);

// Takes the word before the first blank of `text`; `text` keeps the rest, its leading blanks
// dropped. A text that is empty or all blanks gives an empty word and stays as it was.
void take_word(std::string& text, std::string& word);

// Takes up to `limit` words off the front of `text` into `words[0]`, `words[1]`, ...; `text`
// keeps the leftover. Entries past `count` are left alone.
void split_words(std::string& text, std::span<std::string> words, std::int16_t limit,
                 std::int16_t& count);

// The word read as a number, before any rounding: decimal (with point and E/D exponent),
// or "&H" hexadecimal / "&O" octal. Throws run errors "Overflow" and "Type mismatch".
double number_value(std::string_view word);

// The start column from its word, rounded half to even into 16 bits. Throws run errors
// "Overflow" and "Type mismatch".
std::int16_t column_value(std::string_view word);

} // namespace fanfoldr
