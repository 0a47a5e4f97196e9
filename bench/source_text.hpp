// Made-up sources for measuring a conversion: lines of prose, tables, code and rules, the same
// bytes for the same seed on every machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fanfoldr::bench {

struct text_generator {
    std::uint64_t state = 0;
};

std::uint64_t next_random(text_generator& gen);

// One line without its line end: 0 to 120 bytes, never CR, LF, NUL or 1A.
void next_source_line(text_generator& gen, std::string& line);

struct source_text {
    std::string bytes; // exactly the size asked for, CR LF after every line
    std::size_t lines = 0;
};

// size must be at least 2, room for one line end.
source_text make_source_text(std::uint64_t seed, std::size_t size);

} // namespace fanfoldr::bench
