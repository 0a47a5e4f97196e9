// Provisional: replaced by the full usage screen.
#include "screen/usage.hpp"

namespace fanfoldr {
void place_usage_line(console&, int, int) {}
void show_usage(console&) {}
} // namespace fanfoldr
