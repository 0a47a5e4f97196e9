#include "driver/main_flow.hpp"

#include "base/quoting.hpp"
#include "base/run_error.hpp"
#include "cmdline/words.hpp"
#include "driver/run_files.hpp"
#include "paper/furniture.hpp"
#include "screen/title.hpp"
#include "screen/usage.hpp"

#include <new>
#include <string>

namespace fanfoldr {

namespace {

constexpr std::string_view key_prompt = "\r\nHit any key to return to system";

int show_usage_and_end(run_state& run) {
    show_usage(run.screen);
    run.os.paint(run.screen);
    // A file named as today's systems name it: the way in that takes it, after the screen.
    if (const std::optional<std::string> name = whole_name_meant(run.os.command_tail()))
        run.os.write_stderr("fanfoldr: to convert a file by its whole name: fanfoldr -- " +
                            quoted_name(*name) + "\n");
    return exit_usage;
}

int convert(run_state& run, const io_blocks& blocks) {
    const command typed = parse_command(run.os.command_tail());

    console_clear(run.screen);
    show_title(run.screen, VERSION_TEXT, typed.rest);
    run.os.paint(run.screen);

    const std::string& stem = typed.stem;
    if (stem.empty()) return show_usage_and_end(run);
    if (stem.find('.') != std::string::npos) return show_usage_and_end(run);
    const std::optional<std::int64_t> truncated_count =
        convert_files(run.files, stem, blocks, [&](const run_names& names) {
            const std::int16_t start_column =
                typed.column_word ? column_value(*typed.column_word) : 1;
            show_files(run.screen, names.source, names.ans, names.asc);
            run.os.paint(run.screen);
            return start_column;
        });
    if (!truncated_count) return show_usage_and_end(run);

    show_truncation_warning(run.screen, *truncated_count);
    park_cursor(run.screen);
    run.os.paint(run.screen);
    return exit_converted;
}

// The one ending of a failed run: the report, every file closed, the key wait on the console.
// Nothing from the report on needs the heap, so a run that has no memory left says so too.
int fatal_error(run_state& run, const run_error& error) noexcept {
    try {
        run.os.paint(run.screen);
    } catch (...) {
        // A screen that cannot be painted must not stop the report.
    }
    try {
        run.os.write_stdout(report_of(error).text());
    } catch (...) {
        // A report that cannot be written must not stop the files from being closed.
    }
    abort_pictures(run.files);
    try {
        if (run.os.is_console_session()) {
            run.os.write_stdout(key_prompt);
            run.os.wait_key();
            run.os.write_stdout(line_end);
        }
    } catch (...) {}
    return error.number();
}

} // namespace

int run_program(platform& os, const io_blocks& blocks) {
    run_state run(os);
    try {
        return convert(run, blocks);
    } catch (const run_error& error) {
        return fatal_error(run, error);
    } catch (const std::bad_alloc&) {
        return fatal_error(run, run_error(err::out_of_memory));
    } catch (const std::exception&) {
        // A fault of the program itself (a text grown past its limit, a call through an unset
        // function): still one report, and every file closed.
        return fatal_error(run, run_error(err::illegal_function_call));
    }
}

} // namespace fanfoldr
