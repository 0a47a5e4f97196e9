/*
 * Matches a lone argument exactly, case included.
 */
#include "cmdline/questions.hpp"

namespace fanfoldr {

question question_asked(std::span<const std::string> arguments) noexcept {
    // This test also keeps front() off an empty span.
    if (arguments.size() != 1) return question::none;
    if (arguments.front() == "--help") return question::help;
    if (arguments.front() == "--version") return question::version;
    return question::none;
}

} // namespace fanfoldr
