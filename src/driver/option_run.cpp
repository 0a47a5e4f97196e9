#include "driver/option_run.hpp"

#include "base/run_error.hpp"
#include "driver/main_flow.hpp"
#include "options/options.hpp"
#include "options/picture_names.hpp"
#include "paper/writer.hpp"
#include "screen/usage.hpp"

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
        close_paper_quietly(paper);
        for (const replacement* picture : {&ans, &asc})
            if (!picture->temp.path.empty()) files.remove_temp(picture->temp.path);
    }

    const file_system& files;
    paper_files paper;
    replacement ans;
    replacement asc;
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

// The answer to --help or --version, or the run error of the write that failed.
int answer(platform& os, const std::string& text) {
    try {
        os.files.write(os.files.standard_output(), text.data(), text.size());
        return exit_converted;
    } catch (const run_error& error) {
        return error.number();
    }
}

void open_reading(conversion& run, const option_command& command, const std::string& file,
                  const io_blocks& blocks) {
    const file_system& files = run.files;
    if (file == "-") {
        adopt_source(run.paper.source, files, files.standard_input(), blocks.input);
        return;
    }
    const std::optional<file_handle> handle =
        files.open(file, open_mode::read, io_step::open_source);
    if (!handle) raise_run_error(err::file_not_found);
    adopt_source(run.paper.source, files, *handle, blocks.input);
    (void)command;
}

// The chosen picture to standard output, the other to nowhere.
void open_stdout_pictures(conversion& run, picture_choice chosen, const io_blocks& blocks) {
    const file_system& files = run.files;
    const file_handle out = files.standard_output();
    const bool ans = chosen == picture_choice::ans;
    adopt_output(run.paper.ans, ans ? files : nowhere(), ans ? out : 0, blocks.output);
    adopt_output(run.paper.asc, ans ? nowhere() : files, ans ? 0 : out, blocks.output);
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
    run.ans.path = files.resolve_links(names.ans);
    run.asc.path = files.resolve_links(names.asc);
    refuse_overlap(files, run.ans.path, run.asc.path, run.paper.source.identity);
    run.ans.temp = files.create_temp(run.ans.path);
    adopt_output(run.paper.ans, files, run.ans.temp.file, blocks.output);
    run.asc.temp = files.create_temp(run.asc.path);
    adopt_output(run.paper.asc, files, run.asc.temp.file, blocks.output);
}

// Both pictures are complete and closed: each takes its name.
void put_in_place(conversion& run) {
    for (replacement* picture : {&run.ans, &run.asc}) {
        run.files.rename(picture->temp.path, picture->path);
        picture->temp.path.clear();
    }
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
        open_reading(run, command, file, blocks);
        if (command.to_stdout != picture_choice::none) {
            open_stdout_pictures(run, command.to_stdout, blocks);
        } else {
            const picture_names names = pictures_of(file, command.output_dir, os.path_separators);
            open_replacements(run, names, blocks);
        }
        const std::int64_t truncated = write_paper(run.paper, command.column);
        if (command.to_stdout == picture_choice::none) put_in_place(run);
        if (!command.quiet) report_truncation(os, file, truncated);
        return exit_converted;
    } catch (const run_error& error) {
        write_line(os, file + ": " + std::string(run_error_message(error.number())));
        return error.number();
    } catch (const std::bad_alloc&) {
        write_line(os, file + ": " + std::string(run_error_message(err::out_of_memory)));
        return err::out_of_memory;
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
        write_line(os, *dir + ": " + std::string(run_error_message(error.number())));
        return error.number();
    }
}

} // namespace

std::string full_help_text() {
    std::string text = help_text();
    // The manual's line stays the last.
    const std::size_t manual = text.rfind("\nMore in the manual page");
    text.insert(manual == std::string::npos ? text.size() : manual + 1,
                std::string(option_help_text()) + "\n");
    return text;
}

int run_option_command(platform& os, const std::vector<std::string>& args, std::string_view version,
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

} // namespace fanfoldr
