// Provisional: replaced by the full title box and status lines.
#include "screen/title.hpp"

namespace fanfoldr {
void show_title(console&, std::string_view, std::string_view) {}
void show_status_line(console&, int, int, std::string_view, std::string_view) {}
void show_truncation_warning(console&, std::int64_t) {}
void park_cursor(console&) {}
} // namespace fanfoldr
