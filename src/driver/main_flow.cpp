#include "driver/main_flow.hpp"

#include "base/run_error.hpp"
#include "cmdline/words.hpp"
#include "names/dos_names.hpp"
#include "names/probe.hpp"
#include "screen/title.hpp"
#include "screen/usage.hpp"

#include <new>
#include <string>

namespace fanfoldr {

namespace {

constexpr std::string_view CRLF = "\r\n";
constexpr std::string_view KEY_PROMPT = "\r\nHit any key to return to system";

// What an existing output is; an output that cannot be looked at might be another of the
// run's files, so it is not opened.
std::optional<file_identity> existing_output(const file_system& files,
                                             const resolved_name& output) {
    if (!output.kind) return std::nullopt;
    const std::optional<file_info> info = files.look(output.path, io_step::create_output);
    if (!info) return std::nullopt;
    return info->identity;
}

// Two of the run's files that are one: opening the second for writing would empty or
// overwrite the first.
void refuse_same_file(const std::optional<file_identity>& a, const file_identity& b) {
    if (a && *a == b) raise_run_error(err::path_file_access_error);
}

struct file_names {
    std::string source;
    std::string source_path; // where the probe found the source; opened as it was judged
    std::string ans;
    std::string asc;
};

// The source for reading, then the colour picture and the plain picture for writing.
void open_files(run_state& run, const file_names& names, const io_blocks& blocks) {
    const file_system& files = run.os.files;
    open_source(run.files.source, files, names.source_path, blocks.input);
    const resolved_name ans = resolve_dos_name(files, names.ans);
    const resolved_name asc = resolve_dos_name(files, names.asc);
    const std::optional<file_identity> old_ans = existing_output(files, ans);
    const std::optional<file_identity> old_asc = existing_output(files, asc);
    refuse_same_file(old_ans, run.files.source.identity);
    refuse_same_file(old_asc, run.files.source.identity);
    if (old_ans) refuse_same_file(old_asc, *old_ans);

    open_output(run.files.ans, files, ans.path, blocks.output);
    // A colour picture that its own open made may be the file that a link of the plain picture
    // leads to; one that was there already has been compared above.
    if (!old_ans) {
        const file_identity made = files.info(run.files.ans.file, io_step::create_output).identity;
        const std::optional<file_info> plain = files.look(asc.path, io_step::probe);
        if (plain) refuse_same_file(plain->identity, made);
    }
    open_output(run.files.asc, files, asc.path, blocks.output);
}

int show_usage_and_end(run_state& run) {
    show_usage(run.screen);
    run.os.paint(run.screen);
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
    file_names names;
    names.source = stem + ".TXT";
    if (!source_exists(run.os.files, names.source, names.source_path))
        return show_usage_and_end(run);

    names.asc = stem + ".ASC";
    names.ans = stem + ".ANS";
    const std::int16_t start_column = typed.column_word ? column_value(*typed.column_word) : 1;

    show_files(run.screen, names.source, names.ans, names.asc);
    run.os.paint(run.screen);

    open_files(run, names, blocks);
    const std::int64_t truncated_count = write_paper(run.files, start_column);

    show_truncation_warning(run.screen, truncated_count);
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
    close_paper_quietly(run.files);
    try {
        if (run.os.is_console_session()) {
            run.os.write_stdout(KEY_PROMPT);
            run.os.wait_key();
            run.os.write_stdout(CRLF);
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
    }
}

} // namespace fanfoldr
