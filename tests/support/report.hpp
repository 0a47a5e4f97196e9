// The fatal report as the program writes it to standard output.
#pragma once

#include <string>
#include <string_view>

namespace fanfoldr::testing {

// The report exactly, but for the address, which is a code of the call site.
inline bool is_report(const std::string& out, std::string_view message) {
    const std::string head = "\r\n" + std::string(message) + " in module FANFOLDR at address ";
    if (out.size() != head.size() + 11 || out.compare(0, head.size(), head) != 0) return false;
    for (std::size_t i = 0; i < 9; ++i) {
        const char c = out[head.size() + i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        if (i == 4 ? c != ':' : !hex) return false;
    }
    return out.compare(out.size() - 2, 2, "\r\n") == 0;
}

} // namespace fanfoldr::testing
