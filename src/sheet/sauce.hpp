// The metadata record that viewers of ANSI pictures read after the picture: its title, date,
// size, width in columns, rows and font.
#pragma once

#include "paper/furniture.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace fanfoldr {

struct calendar_date {
    int year = 1980;
    int month = 1;
    int day = 1;
};

struct sauce_fields {
    std::string_view title; // code page 437 bytes; only the first 35 are kept
    calendar_date date;
    std::int64_t picture_bytes = 0; // the colour picture's size, the record not counted
    paper_width width;
    std::int64_t lines = 0; // source lines, each one paper line
};

inline constexpr std::size_t sauce_record_bytes = 128;

// The end-of-file byte 1A, then the 128-byte record, to be appended to the colour picture.
std::string sauce_record(const sauce_fields& fields);

} // namespace fanfoldr
