// The title box, the status lines, the truncation warning and the cursor's resting place.
#pragma once

#include "screen/console.hpp"

#include <cstdint>
#include <string_view>

namespace fanfoldr {

void show_title(console& screen, std::string_view version, std::string_view rest);
void show_status_line(console& screen, int column, int row, std::string_view label,
                      std::string_view value);
void show_truncation_warning(console& screen, std::int64_t count);
void park_cursor(console& screen);

} // namespace fanfoldr
