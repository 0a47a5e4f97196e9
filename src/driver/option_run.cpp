#include "driver/option_run.hpp"

#include "base/quoting.hpp"
#include "base/run_error.hpp"
#include "driver/main_flow.hpp"
#include "driver/picture_set.hpp"
#include "options/options.hpp"
#include "options/picture_names.hpp"
#include "paper/writer.hpp"
#include "pdf/pdf_sheet.hpp"
#include "png/png_picture.hpp"
#include "screen/cp437.hpp"
#include "screen/usage.hpp"
#include "sheet/sheets.hpp"
#include "text/form_feeds.hpp"
#include "text/page_layout.hpp"
#include "text/text_reader.hpp"

#include <array>
#include <ctime>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace fanfoldr {

namespace {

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

picture_kind picture_kind_of(picture_choice choice) {
    switch (choice) {
    case picture_choice::asc:
        return picture_kind::asc;
    case picture_choice::html:
        return picture_kind::page;
    case picture_choice::pdf:
        return picture_kind::document;
    case picture_choice::ans:
    case picture_choice::none:
        break;
    }
    return picture_kind::ans;
}

pdf_paper pdf_paper_of(paper_choice choice) {
    switch (choice) {
    case paper_choice::letter:
        return pdf_paper::letter;
    case paper_choice::a4:
        return pdf_paper::a4;
    case paper_choice::sheet:
        break;
    }
    return pdf_paper::sheet;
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

// The pictures' encoding. Auto is UTF-8 only for a picture to standard output that a terminal
// showing UTF-8 gets, and never for one with a record, which names a code page 437 font.
picture_encoding picture_encoding_of(const platform& os, const option_command& command) {
    switch (command.output_encoding) {
    case output_encoding_choice::utf8:
        return picture_encoding::utf8;
    case output_encoding_choice::cp437:
        return picture_encoding::cp437;
    case output_encoding_choice::automatic:
        break;
    }
    const bool to_terminal =
        command.to_stdout == picture_choice::ans || command.to_stdout == picture_choice::asc;
    return to_terminal && !command.sauce && os.stdout_shows_utf8() ? picture_encoding::utf8
                                                                   : picture_encoding::cp437;
}

// The DOS reading's lines in UTF-8, for a UTF-8 picture: each byte from 80 hex up its code
// page 437 character; the bytes below stay as the DOS picture has them.
struct dos_characters {
    source_reader source;
    std::string line;
};

std::string_view read_source_line(dos_characters& lines) {
    const std::string_view bytes = read_source_line(lines.source);
    std::string& line = lines.line;
    line.clear();
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80)
            line += c;
        else
            append_utf8(line, cp437_glyph(byte));
    }
    const std::size_t size = line.size();
    line.append(line_read_slack, ' ');
    return std::string_view(line).substr(0, size);
}

bool source_at_end(dos_characters& lines) {
    return source_at_end(lines.source);
}

// The sheet of a run with an image: past the most lines an image can have, the colour
// picture's bytes are no longer kept for it (the FILE is refused once its lines are counted), so
// a long file costs no more memory than a short one. Drawn a page an image, each page is drawn
// as its perforation ends it and its bytes let go, so the memory is a page's.
struct image_sheet {
    sheets& sheet;
    output_file& ans;
    std::int64_t most_lines;
    picture_set* paged = nullptr;
    const library_loader* load = nullptr;
    paper_width width{};
    const io_blocks* blocks = nullptr;
    std::int64_t drawn = 0; // the colour picture's bytes in the pages drawn so far
};

// The image's rows between its edges: the paper lines and the perforations.
std::int64_t image_rows(const sheets& sheet) {
    return sheet.lines + sheet.perforations;
}

void drop_when_too_tall(image_sheet& limited) {
    if (image_rows(limited.sheet) > limited.most_lines && limited.ans.copy) {
        limited.ans.copy->clear();
        limited.ans.copy->shrink_to_fit();
        limited.ans.copy = nullptr;
    }
}

// The page's rows of the colour picture, up to `end` of what is kept (all of it when not
// given), as the page's image.
void draw_page(image_sheet& limited, std::optional<std::size_t> end = std::nullopt) {
    flush_output(limited.ans);
    std::string& kept = *limited.ans.copy;
    const std::string_view rows = std::string_view(kept).substr(0, end.value_or(kept.size()));
    add_page_image(*limited.paged, render_png(*limited.load, rows, limited.width), *limited.blocks);
    limited.drawn += static_cast<std::int64_t>(kept.size());
    kept.clear();
}

void add_sheet_line(image_sheet& limited, std::string_view cut) {
    add_sheet_line(limited.sheet, cut);
    if (!limited.paged) drop_when_too_tall(limited);
}

void add_sheet_perforation(image_sheet& limited) {
    add_sheet_perforation(limited.sheet);
    if (limited.paged)
        draw_page(limited);
    else
        drop_when_too_tall(limited);
}

// A time as the header shows it, in local time: that of the run when none is known.
std::string minute_of(std::int64_t seconds) {
    const std::time_t when = seconds != 0 ? static_cast<std::time_t>(seconds) : std::time(nullptr);
    const std::tm* local = std::localtime(&when);
    if (!local) return "0000-00-00 00:00";
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", local);
    return text;
}

// The one place where the two readings differ: today's text, or the command tail's.
template <class Sheet>
std::int64_t write_pictures(picture_set& set, const option_command& command,
                            const io_blocks& blocks, Sheet& sheet, picture_form form,
                            const std::string& title) {
    const paper_width width{command.width};
    output_file& ans = set.paper.ans;
    output_file& asc = set.paper.asc;
    if (command.dos_text) {
        dos_characters lines;
        make_source_block(lines.source, blocks.input);
        attach_source(lines.source, set.files, set.source);
        if (form.encoding == picture_encoding::utf8)
            return write_paper(lines, ans, asc, command.column, width, sheet, form);
        return write_paper(lines.source, ans, asc, command.column, width, sheet, form);
    }
    const bool characters = form.encoding == picture_encoding::utf8 || form.to_cp437;
    const bool laid_out = command.line_numbers || command.header;
    text_reader text = open_text(
        set.files, set.source,
        {.encoding = text_encoding_of(command.encoding),
         .tab_size = command.tab_size,
         .characters = characters,
         .form_feeds = true,
         .dotted_ellipsis = form.to_cp437 != nullptr,
         // Code page 437 pictures that the paper takes the reader's code page 437 lines
         // for; the page layout hands them on to a sheet, which wants the characters.
         .cp437_lines = form.to_cp437 != nullptr && (std::is_same_v<Sheet, no_sheet> || !laid_out)},
        blocks.input);
    form_feed_lines source{text};
    if (source_at_end(source)) {
        write_paper_edges(ans, asc, width, form);
        return 0;
    }
    if (laid_out) {
        // The lines are the text's characters, which a code page 437 picture makes its own.
        dressed_lines dressed{
            source,
            {width, command.page_length, command.column, command.truncate, command.line_numbers,
             command.header, shown_utf8(title),
             minute_of(set.source_info.kind == file_kind::regular ? set.source_info.modified : 0)}};
        // Each line fits the column already: the paper cuts or wraps none.
        write_paper(dressed, ans, asc, 1, width, sheet, form);
        return dressed.truncated;
    }
    if (command.truncate) return write_paper(source, ans, asc, command.column, width, sheet, form);
    write_wrapped_paper(source, ans, asc, command.column, width, sheet, form);
    return 0;
}

// The name a file's page and record show: its last part, or what standard input is.
std::string title_of(std::string_view file, std::string_view separators) {
    if (file == "-") return "standard input";
    return std::string(file.substr(file.find_last_of(separators) + 1));
}

// What the paper run gives: the count of truncated lines, or why the FILE's image is refused.
struct sheets_written {
    std::int64_t truncated = 0;
    std::string refused;
};

// The paper run with whatever goes beside the pictures: the page, the record and the image.
// Every file is closed at its end, but for a refused image: then nothing takes its place.
sheets_written write_sheets(platform& os, picture_set& set, const option_command& command,
                            const io_blocks& blocks, const std::string& title) {
    const paper_width width{command.width};
    const bool page = command.html || command.to_stdout == picture_choice::html;
    const bool document = command.pdf || command.to_stdout == picture_choice::pdf;
    // The pictures that --stdout=html or pdf leaves unwritten take the cheaper encoding to make.
    picture_form form{command.to_stdout == picture_choice::html ||
                              command.to_stdout == picture_choice::pdf
                          ? picture_encoding::utf8
                          : picture_encoding_of(os, command),
                      false,
                      {command.page_length}};
    // Today's text is read for its characters, which the page and the PDF show as they are, and
    // a code page 437 picture a byte a cell, each cut made code page 437 once its cells are known.
    if (!command.dos_text && form.encoding == picture_encoding::cp437)
        form.to_cp437 = cp437_of_characters;
    const picture_encoding sheet_lines = form.encoding == picture_encoding::utf8 || form.to_cp437
                                             ? picture_encoding::utf8
                                             : picture_encoding::cp437;
    if (!page && !document && !command.sauce && !command.png) {
        no_sheet none;
        const std::int64_t truncated = write_pictures(set, command, blocks, none, form, title);
        close_pictures(set);
        return {truncated, {}};
    }
    sheets sheet =
        start_sheets(page ? &set.page : nullptr, title, width, sheet_lines, {command.page_length});
    if (document) {
        const std::optional<pdf_plugin> plugin = load_pdf_plugin(os.load_plugin).plugin;
        if (!plugin) raise_run_error(err::illegal_function_call);
        // Every sheet of a PDF is a page: a continuous one is cut at the usual length.
        const int page_lines = command.page_length != 0 ? command.page_length : default_page_lines;
        start_document(sheet, *plugin, set.document,
                       {width, page_lines, pdf_paper_of(command.paper), title});
    }
    // A page an image once the sheet has pages: a page is never too tall for one.
    const bool paged = command.png && command.page_length != 0;
    image_sheet limited{sheet, set.paper.ans, max_png_lines(width)};
    if (paged) {
        limited.paged = &set;
        limited.load = &os.load_library;
        limited.width = width;
        limited.blocks = &blocks;
    }
    const std::int64_t truncated = command.png
                                       ? write_pictures(set, command, blocks, limited, form, title)
                                       : write_pictures(set, command, blocks, sheet, form, title);
    if (command.png && !paged && image_rows(sheet) > limited.most_lines)
        return {0, png_size_problem(width, image_rows(sheet))};
    const std::string record_title = command.sauce ? cp437_title(title) : std::string();
    const record_fields record{record_title, today()};
    const std::int64_t picture_bytes = finish_sheets(
        sheet, set.paper.ans, command.sauce ? &record : nullptr, width, form.prologue);
    // The last page, while the source that its image's permissions come from is still open.
    if (paged) draw_page(limited, static_cast<std::size_t>(picture_bytes - limited.drawn));
    close_pictures(set);
    if (command.png && !paged) {
        const auto size = static_cast<std::size_t>(picture_bytes);
        write_bytes(set.image, render_png(os.load_library,
                                          std::string_view(set.kept_ans).substr(0, size), width));
        close_image(set);
    }
    return {truncated, {}};
}

// The failure's line, when there is memory left to say it; the status either way.
// A failure at a picture names the picture after the file: it is not the source that failed.
int report_failure(platform& os, const std::string& file, int number,
                   picture_set* set = nullptr) noexcept {
    try {
        const std::optional<std::string> picture = set ? failed_picture(*set) : std::nullopt;
        write_line(os, quoted_name(file) + ": " + (picture ? quoted_name(*picture) + ": " : "") +
                           std::string(run_error_message(number)));
    } catch (...) {
        // Out of memory for the message too: the status still tells.
    }
    return number;
}

void report_truncation(platform& os, const std::string& file, std::int64_t count) {
    if (count == 0) return;
    write_line(os, quoted_name(file) + ": " +
                       (count == 1 ? std::string("1 line was truncated")
                                   : std::to_string(count) + " lines were truncated"));
}

int convert_file(platform& os, const option_command& command, const std::string& file,
                 run_files& run, const io_blocks& blocks) {
    picture_set set(os.files);
    try {
        open_source_stream(set, file);
        if (command.to_stdout != picture_choice::none) {
            open_to_stdout(set, picture_kind_of(command.to_stdout), blocks);
        } else {
            const picture_names names =
                pictures_of(os.opened_name(file), command.output_dir, os.path_separators);
            // Paged images are named once the pages are counted.
            const bool paged = command.png && command.page_length != 0;
            if (paged) set.paged_image = names.png;
            const std::array<std::string, picture_kinds> wanted{
                names.ans, names.asc, command.html ? names.html : std::string(),
                command.png && !paged ? names.png : std::string(),
                command.pdf ? names.pdf : std::string()};
            if (const std::optional<std::size_t> taken =
                    open_replaced(set, wanted, command.png, run, blocks))
                return report_failure(os, file, err::file_already_exists, &set);
        }
        const sheets_written written = write_sheets(
            os, set, command, blocks, title_of(os.opened_name(file), os.path_separators));
        // Refused as a usage error is: nothing of this FILE takes a name.
        if (!written.refused.empty()) {
            write_line(os, quoted_name(file) + ": " + written.refused);
            return exit_usage;
        }
        if (!set.page_images.empty())
            if (name_page_images(set, run))
                return report_failure(os, file, err::file_already_exists, &set);
        commit_pictures(set);
        if (!command.quiet) report_truncation(os, file, written.truncated);
        return exit_converted;
    } catch (const run_error& error) {
        return report_failure(os, file, error.number(), &set);
    } catch (const std::bad_alloc&) {
        return report_failure(os, file, err::out_of_memory, &set);
    } catch (const std::exception&) {
        // A fault of the program itself, reported as the command tail's run reports one.
        return report_failure(os, file, err::illegal_function_call);
    }
}

// An output directory must be there before any picture is made in it. It is judged with a
// separator after it, as the pictures' names have it: Windows drops the blanks that end a path,
// not those of a directory part, so "out " names out alone and "out \" the directory the
// pictures would go into.
int check_output_dir(platform& os, const std::optional<std::string>& dir) {
    if (!dir) return exit_converted;
    try {
        std::string as_part = *dir;
        if (os.path_separators.find(as_part.back()) == std::string_view::npos)
            as_part += os.path_separators.front();
        const std::optional<file_info> info = os.files.path_info(as_part, io_step::probe);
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
    if (command.help) return answer(os, full_help_text(os));
    if (!parsed.problem.empty()) return usage_error(os, parsed.problem);
    if (command.version) return answer(os, "fanfoldr " + std::string(version) + "\n");
    if (command.png && !png_available(os.load_library)) {
        if (!png_library_found(os.find_library))
            return usage_error(os, "--png: this build has no PNG output");
        // There, but it cannot be loaded (the memory run out, a library it needs missing).
        write_line(os, "--png: the image library cannot be loaded");
        return err::device_unavailable;
    }
    if (command.pdf || command.to_stdout == picture_choice::pdf) {
        const loaded_pdf_plugin pdf = load_pdf_plugin(os.load_plugin);
        if (!pdf.plugin && pdf.problem.empty())
            return usage_error(os, "--pdf: this build has no PDF output");
        // Installed, but it cannot be loaded (the memory run out, a library it needs missing):
        // the loader's words say why, and no file is converted.
        if (!pdf.plugin) {
            write_line(os, "--pdf: the PDF plugin cannot be loaded: " + pdf.problem);
            return err::device_unavailable;
        }
    }
    // A binary document would garble the terminal; a pipe or a file is where it goes.
    if (command.to_stdout == picture_choice::pdf && os.stdout_is_terminal())
        return usage_error(os, "--stdout=pdf: no PDF to a terminal: send it to a file or a pipe");
    if (const int status = check_output_dir(os, command.output_dir)) return status;

    // Every file of the run is known before the first is converted, so that no picture can be
    // written over one of them.
    run_files run = command.to_stdout == picture_choice::none
                        ? look_at_sources(os.files, command.files)
                        : run_files{};
    int first_failure = exit_converted;
    for (const std::string& file : command.files) {
        const int status = convert_file(os, command, file, run, blocks);
        if (first_failure == exit_converted) first_failure = status;
    }
    return first_failure;
}

} // namespace

std::string full_help_text(const platform& os) {
    std::string text(option_help_text());
    if (!png_library_found(os.find_library))
        text += "This build has no PNG output: --png is refused.\n";
    // Help loads nothing: a plugin that is there but does not load says so when it is asked for.
    if (!os.find_plugin(std::string(pdf_plugin_name)))
        text += "This build has no PDF output: --pdf is refused.\n";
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
    } catch (const std::exception&) {
        return err::illegal_function_call;
    }
}

} // namespace fanfoldr
