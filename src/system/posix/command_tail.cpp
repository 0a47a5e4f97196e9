#include "system/posix/command_tail.hpp"

#include "system/platform.hpp"

#include <algorithm>

namespace fanfoldr {

std::string join_arguments(int argc, const char* const* argv) {
    std::string tail;
    if (argv == nullptr) return tail;
    for (int i = 1; i < argc && tail.size() < max_tail_bytes && argv[i] != nullptr; ++i) {
        if (i > 1) tail += ' ';
        tail.append(argv[i], std::min(std::char_traits<char>::length(argv[i]), max_tail_bytes));
    }
    if (tail.size() > max_tail_bytes) tail.resize(max_tail_bytes);
    return tail;
}

} // namespace fanfoldr
