#include "driver/option_run.hpp"

#include "base/run_error.hpp"
#include "base/utf8.hpp"
#include "driver/main_flow.hpp"
#include "options/options.hpp"
#include "options/picture_names.hpp"
#include "paper/writer.hpp"
#include "png/png_picture.hpp"
#include "screen/usage.hpp"
#include "sheet/html_page.hpp"
#include "sheet/sauce.hpp"
#include "text/cp437_table.hpp"
#include "text/text_reader.hpp"

#include <algorithm>
#include <ctime>
#include <initializer_list>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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
        close_output_quietly(page);
        close_output_quietly(image);
        if (source != no_file) close_quietly(files, source);
        for (const replacement* picture : {&ans_name, &asc_name, &page_name, &image_name})
            if (!picture->temp.path.empty()) files.remove_temp(picture->temp.path);
    }

    const file_system& files;
    file_handle source = no_file;
    file_identity source_identity;
    output_file ans;
    output_file asc;
    output_file page;  // --html
    output_file image; // --png
    replacement ans_name;
    replacement asc_name;
    replacement page_name;
    replacement image_name;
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
    try {
        os.files.write(os.files.standard_output(), text.data(), text.size());
        return exit_converted;
    } catch (const run_error& error) {
        return error.number();
    }
}

void open_reading(conversion& run, const std::string& file) {
    const file_system& files = run.files;
    // Standard input has no pictures of its own to be compared with.
    if (file == "-") {
        run.source = files.standard_input();
        return;
    }
    const std::optional<file_handle> handle =
        files.open(file, open_mode::stream, io_step::open_source);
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
template <class Sheet>
std::int64_t write_pictures(conversion& run, const option_command& command, const io_blocks& blocks,
                            Sheet& sheet) {
    const paper_width width{command.width};
    if (command.dos_text) {
        source_reader source;
        make_source_block(source, blocks.input);
        attach_source(source, run.files, run.source);
        return write_paper(source, run.ans, run.asc, command.column, width, sheet);
    }
    text_reader source =
        open_text(run.files, run.source, {text_encoding_of(command.encoding), command.tab_size},
                  blocks.input);
    if (source_at_end(source)) {
        write_paper_edges(run.ans, run.asc, width);
        return 0;
    }
    return write_paper(source, run.ans, run.asc, command.column, width, sheet);
}

// Every file closed, so that a failed close is the conversion's failure.
void close_files(conversion& run) {
    close_output(run.ans);
    close_output(run.asc);
    const file_handle source = run.source;
    run.source = no_file;
    run.files.close(source);
}

// The chosen picture to standard output, the others to nowhere.
void open_stdout_pictures(conversion& run, picture_choice chosen, const io_blocks& blocks) {
    const file_system& files = run.files;
    const file_handle out = files.standard_output();
    for (auto [picture, kind] :
         {std::pair{&run.ans, picture_choice::ans}, std::pair{&run.asc, picture_choice::asc},
          std::pair{&run.page, picture_choice::html}}) {
        const bool chosen_one = kind == chosen;
        make_output_buffer(*picture, blocks.output, blocks.write_unit);
        attach_output(*picture, chosen_one ? files : nowhere(), chosen_one ? out : 0);
    }
}

// What each picture's name leads to, judged before anything is written. A regular file, or no
// file, is replaced whole; one that is the source, or that another picture leads to as well,
// would destroy what it is made from. A device or a pipe is written into as it is, any number
// of pictures alike: replacing it would put a plain file in its place (in /dev, for a link to
// /dev/null). A directory can be no picture.
std::vector<bool> judge_targets(const file_system& files,
                                std::initializer_list<const std::string*> paths,
                                const file_identity& source) {
    struct taken {
        const std::string* path;
        std::optional<file_identity> identity;
    };
    std::vector<taken> replaced;
    std::vector<bool> streams;
    for (const std::string* path : paths) {
        streams.push_back(false);
        if (path->empty()) continue;
        const std::optional<file_info> old = files.look(*path, io_step::probe);
        if (old && old->kind == file_kind::directory) raise_run_error(err::path_file_access_error);
        if (old && old->kind == file_kind::other) {
            streams.back() = true;
            continue;
        }
        const std::optional<file_identity> identity =
            old ? std::optional(old->identity) : std::nullopt;
        if (identity == source) raise_run_error(err::path_file_access_error);
        for (const taken& other : replaced)
            if (*other.path == *path || (identity && other.identity == identity))
                raise_run_error(err::path_file_access_error);
        replaced.push_back({path, identity});
    }
    return streams;
}

void open_replacement(const file_system& files, replacement& picture, output_file& out, bool stream,
                      const io_blocks& blocks) {
    make_output_buffer(out, blocks.output, blocks.write_unit);
    if (!stream) {
        picture.temp = files.create_temp(picture.path);
        attach_output(out, files, picture.temp.file);
        return;
    }
    const std::optional<file_handle> file =
        files.open(picture.path, open_mode::create, io_step::create_output);
    if (!file) raise_run_error(err::path_not_found);
    attach_output(out, files, *file);
    // Judged a device by its name: a regular file there now came since, and is not written.
    if (files.info(*file, io_step::create_output).kind != file_kind::other)
        raise_run_error(err::path_file_access_error);
}

void open_replacements(conversion& run, const picture_names& names, const option_command& command,
                       const io_blocks& blocks) {
    const file_system& files = run.files;
    run.ans_name.path = files.resolve_links(names.ans);
    run.asc_name.path = files.resolve_links(names.asc);
    if (command.html) run.page_name.path = files.resolve_links(names.html);
    if (command.png) run.image_name.path = files.resolve_links(names.png);
    const std::vector<bool> streams = judge_targets(
        files, {&run.ans_name.path, &run.asc_name.path, &run.page_name.path, &run.image_name.path},
        run.source_identity);
    // The image is drawn from the colour picture as written, which a device does not keep.
    if (command.png && streams[0]) raise_run_error(err::path_file_access_error);
    open_replacement(files, run.ans_name, run.ans, streams[0], blocks);
    open_replacement(files, run.asc_name, run.asc, streams[1], blocks);
    if (command.html) open_replacement(files, run.page_name, run.page, streams[2], blocks);
    if (command.png) open_replacement(files, run.image_name, run.image, streams[3], blocks);
}

// Every picture is complete and closed: each takes its name.
void put_in_place(conversion& run) {
    for (replacement* picture : {&run.ans_name, &run.asc_name, &run.page_name, &run.image_name}) {
        if (picture->temp.path.empty()) continue;
        run.files.rename(picture->temp.path, picture->path);
        picture->temp.path.clear();
    }
}

// The paper run counts its lines for the record, and hands them to the page when there is one.
struct counted_sheet {
    html_sheet* page = nullptr;
    std::int64_t lines = 0;
};

void add_sheet_line(counted_sheet& sheet, std::string_view cut) {
    ++sheet.lines;
    if (sheet.page) add_sheet_line(*sheet.page, cut);
}

// The name a file's page and record show: its last part, or what standard input is.
std::string title_of(std::string_view file, std::string_view separators) {
    if (file == "-") return "standard input";
    return std::string(file.substr(file.find_last_of(separators) + 1));
}

// The title in code page 437 for the record: each character its byte, else "?".
std::string cp437_title(const std::string& utf8) {
    std::string title;
    // The string's terminating NUL stops the decoder at its end.
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.c_str());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t code = p[i];
        const int length = p[i] < 0x80 ? 1 : decode_utf8(p + i, code);
        i += length == 0 ? 1 : static_cast<std::size_t>(length);
        const std::uint8_t byte = length == 0   ? cp437::unknown
                                  : code < 0x80 ? static_cast<std::uint8_t>(code)
                                                : cp437::entry(code);
        if (byte == cp437::mark) continue;
        if (byte == cp437::ellipsis)
            title += "...";
        else
            title += byte < 0x20 || byte == 0x7F ? '?' : static_cast<char>(byte);
    }
    return title;
}

calendar_date today() {
    const std::time_t now = std::time(nullptr);
    const std::tm* local = std::localtime(&now);
    if (!local) return {};
    return {local->tm_year + 1900, local->tm_mon + 1, local->tm_mday};
}

// The whole colour picture as written, read back from its file for the image.
std::string read_back(const file_system& files, const std::string& path) {
    const std::optional<file_handle> file = files.open(path, open_mode::read, io_step::open_source);
    if (!file) raise_run_error(err::file_not_found);
    std::string bytes;
    try {
        std::vector<char> block(64 * 1024);
        while (const std::size_t count = files.read(*file, block.data(), block.size()))
            bytes.append(block.data(), count);
    } catch (...) {
        close_quietly(files, *file);
        throw;
    }
    files.close(*file);
    return bytes;
}

// The paper run with whatever goes beside the pictures: the page, the record and the image.
// Every file is closed at its end.
std::int64_t write_sheets(conversion& run, const option_command& command, const io_blocks& blocks,
                          const std::string& title) {
    const paper_width width{command.width};
    const bool page = command.html || command.to_stdout == picture_choice::html;
    if (!page && !command.sauce && !command.png) {
        no_sheet none;
        const std::int64_t truncated = write_pictures(run, command, blocks, none);
        close_files(run);
        return truncated;
    }
    html_sheet sheet;
    if (page) sheet = start_html_page(run.page, title, width);
    counted_sheet counted{page ? &sheet : nullptr};
    const std::int64_t truncated = write_pictures(run, command, blocks, counted);
    if (page) finish_html_page(sheet, width);
    const std::int64_t picture_bytes = ans_picture_bytes(width, counted.lines);
    if (command.sauce)
        write_bytes(run.ans, sauce_record({cp437_title(title), today(), picture_bytes, width,
                                           counted.lines}));
    close_files(run);
    if (page) close_output(run.page);
    if (command.png) {
        const std::string picture = read_back(run.files, run.ans_name.temp.path);
        const auto size = static_cast<std::size_t>(picture_bytes);
        write_bytes(run.image, render_png(std::string_view(picture).substr(0, size), width));
        close_output(run.image);
    }
    return truncated;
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
            open_replacements(run, names, command, blocks);
        }
        const std::int64_t truncated =
            write_sheets(run, command, blocks, title_of(file, os.path_separators));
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
    if (command.help) return answer(os, full_help_text());
    if (!parsed.problem.empty()) return usage_error(os, parsed.problem);
    if (command.png && !png_available())
        return usage_error(os, "--png: this build has no PNG output");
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
    std::string text(option_help_text());
    if (!png_library_found()) text += "This build has no PNG output: --png is refused.\n";
    text += "\nThe DOS command line, 'fanfoldr STEM [COLUMN]', converts STEM.TXT as the DOS\n"
            "program did, with its screen:\n\n";
    // The usage screen's own lines, and the manual's line after them.
    text += help_text();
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
