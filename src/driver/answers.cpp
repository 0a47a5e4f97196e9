/*
 * Maps the question found in the arguments to one text and one write, whose result is returned.
 */
#include "driver/answers.hpp"

#include "cmdline/questions.hpp"
#include "screen/usage.hpp"

#include <string>
#include <vector>

namespace fanfoldr {

std::optional<int> answer_question(const platform& os) {
    const std::vector<std::string> arguments = os.arguments();
    switch (question_asked(arguments)) {
    case question::help:
        return os.write_answer(help_text());
    case question::version:
        return os.write_answer(std::string("fanfoldr ") + FANFOLDR_VERSION + "\n");
    case question::none:
        break;
    }
    // An empty optional differs from status 0, which means an answer was written.
    return std::nullopt;
}

} // namespace fanfoldr
