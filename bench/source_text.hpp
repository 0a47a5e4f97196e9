// Made-up sources for measuring a conversion: lines of prose, tables, code and rules, the same
// bytes for the same seed on every machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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

// The same made-up text as today's systems write it: UTF-8, LF after every line, and accented
// letters in every line (a line without any gains a word that has them).
source_text make_utf8_text(std::uint64_t seed, std::size_t size);

// The sources of one shape each, where the reader's speed depends on the bytes it meets:
//   NULS     100,000,000 NUL bytes;
//   CRONLY   "some text of a line" and CR, 5,000,000 times;
//   ONEBYTE  "a" CR LF, 3,333,333 times;
//   LONG     32,767 "x" and CR LF, 3,051 times.
// False for a name that is none of these.
bool make_shape_text(std::string_view shape, std::string& bytes);

// A source of one of the benchmark's shapes, of at least size bytes, each line ended by
// line_end ("\n" or "\r\n"):
//   text      the made-up text above (code page 437 letters in some lines);
//   accented  the same as UTF-8 with accented letters in every line;
//   cjk       accented UTF-8 with words of Chinese and Japanese characters among them;
//   tabs      tables with tab-separated columns, several tabs in every line;
//   long      lines of 1,000,000 bytes of words;
//   nuls      the made-up text with a NUL after each of its bytes;
//   short     lines of 0 to 20 bytes.
// False for a name that is none of these.
bool make_bench_source(std::string_view shape, std::uint64_t seed, std::size_t size,
                       std::string_view line_end, source_text& text);

// A hostile source for comparing two builds: runs of CR, LF, NUL and 1A among plain and high
// bytes, now and then a line near the longest the reader takes or a long run of NULs, and a
// size that crosses a block boundary of the real program now and then. Never empty.
std::string make_random_source(std::uint64_t seed);

} // namespace fanfoldr::bench
