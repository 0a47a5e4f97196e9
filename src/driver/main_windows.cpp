#include "driver/answers.hpp"
#include "driver/main_flow.hpp"
#include "driver/memory_reserve.hpp"
#include "system/windows/console_io.hpp"
#include "system/windows/platform.hpp"

#include <optional>

int main() {
    fanfoldr::keep_memory_reserve(fanfoldr::restore_console, fanfoldr::write_stdout_raw);
    fanfoldr::platform os = fanfoldr::windows_platform();
    if (const std::optional<int> answered = fanfoldr::answer_question(os)) return *answered;
    const int status = fanfoldr::run_program(os);
    os.restore();
    return status;
}
