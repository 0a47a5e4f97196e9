// The command tail: read once, split into the stem and the start-column word.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fanfoldr {

inline constexpr std::int16_t MAX_WORDS = 2;
// The most a command tail holds: DOS hands over at most 127 bytes, its closing CR included.
inline constexpr std::size_t max_tail_bytes = 126;
// What the command tail asks for: the stem, the start-column word if there is one, and the
// rest of the line, which the title shows.
struct command {
    std::string stem;
    std::optional<std::string> column_word;
    std::string rest;
};

command parse_command(std::string_view raw_tail);

// When a tail that ends with the usage screen plainly names a file the way the option command
// line takes it (its first word holds a dot, or a word begins with "-"), the word that most
// likely is that file, as typed; "NAME" when none is, or when it holds a control byte that
// must not reach the terminal.
std::optional<std::string> whole_name_meant(std::string_view raw_tail);

// The raw tail cut to its first 126 bytes (the blank after the program's name counts), then
// leading blanks skipped, copied up to the first CR or NUL, a to z upper-cased.
std::string read_command_tail(std::string_view raw);

// What split_words took off a text: the words in order, and what is left after them.
struct split_text {
    std::vector<std::string> words;
    std::string rest;
};

// Takes up to `limit` words off the front of `text`.
split_text split_words(std::string text, std::int16_t limit);

// The word read as a number, before any rounding: decimal (with point and E/D exponent),
// or "&H" hexadecimal / "&O" octal. Throws run errors "Overflow" and "Type mismatch".
double number_value(std::string_view word);

// The start column from its word, rounded half to even into 16 bits. Throws run errors
// "Overflow" and "Type mismatch".
std::int16_t column_value(std::string_view word);

} // namespace fanfoldr
