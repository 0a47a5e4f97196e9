#include "driver/option_run.hpp"

#include "base/run_error.hpp"
#include "driver/main_flow.hpp"
#include "options/options.hpp"
#include "options/picture_names.hpp"
#include "paper/writer.hpp"
#include "screen/usage.hpp"
#include "text/text_reader.hpp"

#include <new>
#include <optional>
#include <string>

namespace fanfoldr {

namespace {

// A picture on its way to its name: written in full under a name of its own first.
struct replacement {
    std::string path; // the name the picture takes, through its links
    temp_file temp;
};

// What one file's conversion holds open or half made, so that a failure can undo it.
struct conversion {
    explicit conversion(const file_system& files) : files(files) {}
    conversion(const conversion&) = delete;
    conversion& operator=(const conversion&) = delete;
    ~conversion() {
        close_output_quietly(ans);
        close_output_quietly(asc);
        if (source != no_file) close_quietly(files, source);
        for (const replacement* picture : {&ans_name, &asc_name})
            if (!picture->temp.path.empty()) files.remove_temp(picture->temp.path);
    }

    const file_system& files;
    file_handle source = no_file;
    file_identity source_identity;
    output_file ans;
    output_file asc;
    replacement ans_name;
    replacement asc_name;
};

// Takes every byte and keeps none: the picture that --stdout does not ask for.
const file_system& nowhere() {
    static const file_system sink = [] {
        file_system files;
        files.write = [](file_handle, const char*, std::size_t) {};
        files.close = [](file_handle) {};
        return files;
    }();
    return sink;
}

void write_line(platform& os, const std::string& line) {
    os.write_stderr("fanfoldr: " + line + "\n");
}

int usage_error(platform& os, const std::string& problem) {
    write_line(os, problem);
    os.write_stderr("Try 'fanfoldr --help' for more information.\n");
    return exit_usage;
}

// The answer to --help or --version, or the run error of the write that failed (no report: it
// would go where the answer could not).
int answer(platform& os, const std::string& text) {
    return os.write_answer(text);
}

void open_reading(conversion& run, const std::string& file) {
    const file_system& files = run.files;
    // Standard input has no pictures of its own to be compared with.
    if (file == "-") {
        run.source = files.standard_input();
        return;
    }
    const std::optional<file_handle> handle =
        files.open(file, open_mode::read, io_step::open_source);
    if (!handle) raise_run_error(err::file_not_found);
    run.source = *handle;
    run.source_identity = files.info(run.source, io_step::open_source).identity;
}

text_encoding text_encoding_of(encoding_choice choice) {
    switch (choice) {
    case encoding_choice::utf8:
        return text_encoding::utf8;
    case encoding_choice::cp437:
        return text_encoding::cp437;
    case encoding_choice::automatic:
        break;
    }
    return text_encoding::automatic;
}

// The one place where the two readings differ: today's text, or the command tail's.
std::int64_t write_pictures(conversion& run, const option_command& command,
                            const io_blocks& blocks) {
    if (command.dos_text) {
        source_reader source;
        make_source_block(source, blocks.input);
        attach_source(source, run.files, run.source);
        return write_paper(source, run.ans, run.asc, command.column);
    }
    text_reader source =
        open_text(run.files, run.source, {text_encoding_of(command.encoding), command.tab_size},
                  blocks.input);
    return write_paper(source, run.ans, run.asc, command.column);
}

// Every file closed, so that a failed close is the conversion's failure.
void close_files(conversion& run) {
    close_output(run.ans);
    close_output(run.asc);
    const file_handle source = run.source;
    run.source = no_file;
    run.files.close(source);
}

// The chosen picture to standard output, the other to nowhere.
void open_stdout_pictures(conversion& run, picture_choice chosen, const io_blocks& blocks) {
    const file_system& files = run.files;
    const file_handle out = files.standard_output();
    const bool ans = chosen == picture_choice::ans;
    make_output_buffer(run.ans, blocks.output, blocks.write_unit);
    attach_output(run.ans, ans ? files : nowhere(), ans ? out : 0);
    make_output_buffer(run.asc, blocks.output, blocks.write_unit);
    attach_output(run.asc, ans ? nowhere() : files, ans ? 0 : out);
}

// A picture that is the source, or one that is the other, would destroy what it is made from.
void refuse_overlap(const file_system& files, const std::string& ans, const std::string& asc,
                    const file_identity& source) {
    if (ans == asc) raise_run_error(err::path_file_access_error);
    const std::optional<file_info> old_ans = files.look(ans, io_step::probe);
    const std::optional<file_info> old_asc = files.look(asc, io_step::probe);
    if (old_ans && old_ans->identity == source) raise_run_error(err::path_file_access_error);
    if (old_asc && old_asc->identity == source) raise_run_error(err::path_file_access_error);
    if (old_ans && old_asc && old_ans->identity == old_asc->identity)
        raise_run_error(err::path_file_access_error);
}

void open_replacements(conversion& run, const picture_names& names, const io_blocks& blocks) {
    const file_system& files = run.files;
    run.ans_name.path = files.resolve_links(names.ans);
    run.asc_name.path = files.resolve_links(names.asc);
    refuse_overlap(files, run.ans_name.path, run.asc_name.path, run.source_identity);
    run.ans_name.temp = files.create_temp(run.ans_name.path);
    make_output_buffer(run.ans, blocks.output, blocks.write_unit);
    attach_output(run.ans, files, run.ans_name.temp.file);
    run.asc_name.temp = files.create_temp(run.asc_name.path);
    make_output_buffer(run.asc, blocks.output, blocks.write_unit);
    attach_output(run.asc, files, run.asc_name.temp.file);
}

// Both pictures are complete and closed: each takes its name.
void put_in_place(conversion& run) {
    for (replacement* picture : {&run.ans_name, &run.asc_name}) {
        run.files.rename(picture->temp.path, picture->path);
        picture->temp.path.clear();
    }
}

// The failure's line, when there is memory left to say it; the status either way.
int report_failure(platform& os, const std::string& file, int number) noexcept {
    try {
        write_line(os, file + ": " + std::string(run_error_message(number)));
    } catch (...) {
        // Out of memory for the message too: the status still tells.
    }
    return number;
}

void report_truncation(platform& os, const std::string& file, std::int64_t count) {
    if (count == 0) return;
    write_line(os, file + ": " +
                       (count == 1 ? std::string("1 line was truncated")
                                   : std::to_string(count) + " lines were truncated"));
}

int convert_file(platform& os, const option_command& command, const std::string& file,
                 const io_blocks& blocks) {
    try {
        conversion run(os.files);
        open_reading(run, file);
        if (command.to_stdout != picture_choice::none) {
            open_stdout_pictures(run, command.to_stdout, blocks);
        } else {
            const picture_names names = pictures_of(file, command.output_dir, os.path_separators);
            open_replacements(run, names, blocks);
        }
        const std::int64_t truncated = write_pictures(run, command, blocks);
        close_files(run);
        if (command.to_stdout == picture_choice::none) put_in_place(run);
        if (!command.quiet) report_truncation(os, file, truncated);
        return exit_converted;
    } catch (const run_error& error) {
        return report_failure(os, file, error.number());
    } catch (const std::bad_alloc&) {
        return report_failure(os, file, err::out_of_memory);
    }
}

// An output directory must be there before any picture is made in it.
int check_output_dir(platform& os, const std::optional<std::string>& dir) {
    if (!dir) return exit_converted;
    try {
        const std::optional<file_info> info = os.files.look(*dir, io_step::probe);
        if (info && info->kind == file_kind::directory) return exit_converted;
        raise_run_error(err::path_not_found);
    } catch (const run_error& error) {
        return report_failure(os, *dir, error.number());
    }
}

// The whole option command line: its reading, then each file in turn.
int run_options(platform& os, const std::vector<std::string>& args, std::string_view version,
                const io_blocks& blocks) {
    const parsed_options parsed = parse_options(args);
    const option_command& command = parsed.command;
    if (!parsed.problem.empty()) return usage_error(os, parsed.problem);
    if (command.help) return answer(os, full_help_text());
    if (command.version) return answer(os, "fanfoldr " + std::string(version) + "\n");
    if (const int status = check_output_dir(os, command.output_dir)) return status;

    int first_failure = exit_converted;
    for (const std::string& file : command.files) {
        const int status = convert_file(os, command, file, blocks);
        if (first_failure == exit_converted) first_failure = status;
    }
    return first_failure;
}

} // namespace

std::string full_help_text() {
    std::string text = help_text();
    // The manual's line stays the last.
    const std::size_t manual = text.rfind("\nMore in ");
    text.insert(manual == std::string::npos ? text.size() : manual + 1,
                std::string(option_help_text()) + "\n");
    return text;
}

int run_option_command(platform& os, const std::vector<std::string>& args, std::string_view version,
                       const io_blocks& blocks) {
    try {
        return run_options(os, args, version, blocks);
    } catch (const std::bad_alloc&) {
        return err::out_of_memory;
    }
}

} // namespace fanfoldr
