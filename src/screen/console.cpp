// Provisional: replaced by the full console grid.
#include "screen/console.hpp"

namespace fanfoldr {
void console_clear(console& screen) { screen = console{}; }
void console_locate(console&, std::optional<int>, std::optional<int>) {}
void console_colour(console&, int, int) {}
void console_write(console&, std::string_view) {}
void console_write_line(console&, std::string_view) {}
void console_write_number(console&, std::int64_t) {}
} // namespace fanfoldr
