#include "driver/main_flow.hpp"

#include "base/run_error.hpp"
#include "names/dos_names.hpp"
#include "names/probe.hpp"
#include "paper/furniture.hpp"
#include "screen/title.hpp"
#include "screen/usage.hpp"
#include "system/linux/errno_map.hpp"

#include <new>
#include <string>

namespace fanfoldr {

namespace {

constexpr std::string_view CRLF = "\r\n";

// An output that is the source under another name would be emptied by its own open.
void refuse_output_on_source(const file_ops& files, const source_reader& source,
                             const resolved_name& output) {
    if (!output.found) return;
    // An output that cannot be looked at might be the source: it is not opened.
    struct stat info {};
    if (files.stat(output.path, info) != 0) raise_errno(io_step::create_output);
    if (info.st_dev == source.device && info.st_ino == source.inode)
        raise_run_error(err::path_file_access_error);
}

// Channel 1 for reading, then channels 2 and 3 for writing.
void open_files(run_state& run) {
    const file_ops& files = run.os.files;
    const resolved_name source = resolve_dos_name(files, run.source_name);
    if (!source.found) raise_run_error(err::file_not_found);
    open_source(run.files.source, files, source.path);
    const resolved_name ans = resolve_dos_name(files, run.ans_name);
    const resolved_name asc = resolve_dos_name(files, run.asc_name);
    refuse_output_on_source(files, run.files.source, ans);
    refuse_output_on_source(files, run.files.source, asc);

    open_output(run.files.ans, files, ans.path);
    open_output(run.files.asc, files, asc.path);
}

int show_usage_and_end(run_state& run) {
    show_usage(run.screen);
    run.os.paint(run.screen);
    return exit_usage;
}

int convert(run_state& run, std::string_view raw_tail) {
    run.command_tail = read_command_tail(raw_tail);
    split_words(run.command_tail, run.command_words, MAX_WORDS, run.word_count);

    console_clear(run.screen);
    show_title(run.screen, VERSION_TEXT, run.command_tail);
    run.os.paint(run.screen);

    const std::string& stem = run.command_words[0];
    if (stem.empty()) return show_usage_and_end(run);
    if (stem.find('.') != std::string::npos) return show_usage_and_end(run);
    run.source_name = stem + ".TXT";
    run.source_found = source_exists(run.os.files, run.source_name);
    if (!run.source_found) return show_usage_and_end(run);

    run.asc_name = stem + ".ASC";
    run.ans_name = stem + ".ANS";
    if (run.word_count > 1) run.start_column = column_value(run.command_words[1]);

    show_status_line(run.screen, 27, 12, "Source File: ", run.source_name);
    show_status_line(run.screen, 27, 14, "ANSI Output: ", run.ans_name);
    show_status_line(run.screen, 26, 16, "ASCII Output: ", run.asc_name);
    run.os.paint(run.screen);

    open_files(run);
    write_paper(run.files, run.start_column, run.truncated_count);

    if (run.truncated_count > 0) show_truncation_warning(run.screen, run.truncated_count);
    park_cursor(run.screen);
    run.os.paint(run.screen);
    return exit_converted;
}

// The one ending of a failed run: the report, every file closed, the key wait on the console.
int fatal_error(run_state& run, const run_error& error) noexcept {
    try {
        run.os.paint(run.screen);
        std::string report(CRLF);
        report += run_error_message(error.number());
        report += " in module FANFOLDR at address ";
        report += error.location();
        report += CRLF;
        run.os.write_stdout(report);
    } catch (...) {
        // A report that cannot be written must not stop the files from being closed.
    }
    close_paper_quietly(run.files);
    try {
        if (run.os.is_console_session()) {
            run.os.write_stdout(std::string(CRLF) + "Hit any key to return to system");
            run.os.wait_key();
            run.os.write_stdout(CRLF);
        }
    } catch (...) {}
    return error.number();
}

} // namespace

int run_program(platform& os, std::string_view raw_tail) {
    run_state run(os);
    try {
        return convert(run, raw_tail);
    } catch (const run_error& error) {
        return fatal_error(run, error);
    } catch (const std::bad_alloc&) {
        return fatal_error(run, run_error(err::out_of_memory));
    }
}

} // namespace fanfoldr
