// The title box, the names of the three files, the truncation warning and the cursor's resting
// place.
#pragma once

#include "screen/console.hpp"

#include <cstdint>
#include <string_view>

namespace fanfoldr {

inline constexpr std::string_view VERSION_TEXT = "03/04/95 ";

void show_title(console& screen, std::string_view version, std::string_view rest);
// The source and the two pictures, one status line each, under the title box.
void show_files(console& screen, std::string_view source, std::string_view ans,
                std::string_view asc);
void show_truncation_warning(console& screen, std::int64_t count);
void park_cursor(console& screen);

} // namespace fanfoldr
