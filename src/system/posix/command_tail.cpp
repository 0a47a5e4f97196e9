/*
 * Joins the split arguments without quoting, so "a b" and "c" come out as " a b c", the same as
 * three separate arguments.
 */
#include "system/posix/command_tail.hpp"

namespace fanfoldr {

std::string join_arguments(int argc, const char* const* argv) {
    std::string tail;
    if (argv == nullptr) return tail;
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
        tail += ' ';
        tail += argv[i];
    }
    return tail;
}

} // namespace fanfoldr
