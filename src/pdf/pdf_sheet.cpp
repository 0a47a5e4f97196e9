/*
 * Buffers paper lines as UTF-8 and hands them to the PDF plugin a sheet at a time. A plugin is
 * loaded first, then start_pdf opens a document, lines are added, and finish_pdf draws what is
 * left and closes it. The document's bytes come back through write_to_output, which gets the
 * shared state as its closure. An exception thrown there is kept in the state, and check throws it
 * again once the plugin has returned.
 */
#include "pdf/pdf_sheet.hpp"

#include "base/run_error.hpp"
#include "screen/cp437.hpp"

#include <new>

namespace fanfoldr {

// Lives on the heap because the plugin holds its address as the sink's closure: moving a pdf_sheet
// must not move it.
struct pdf_sheet::state {
    pdf_plugin plugin;
    output_file* out = nullptr;
    fanfoldr_pdf_document* document = nullptr;
    int page_lines = 0;
    // The sink's failure, which cannot cross the plugin: thrown again once it returns.
    std::exception_ptr failure;
    bool dropping = false;
    // The sheet being filled: its lines, kept from sheet to sheet so that their room is reused.
    std::vector<std::string> lines;
    std::vector<fanfoldr_pdf_line> views;
    // Entries of lines from here on are left over from earlier sheets.
    std::size_t used = 0;
    // With 66 lines a sheet it goes 1, 67, 133.
    std::int64_t first_line = 1;
};

namespace {

int write_to_output(void* closure, const unsigned char* bytes, std::size_t size) {
    auto* at = static_cast<pdf_sheet::state*>(closure);
    // Claims success, so that closing an abandoned document runs through without touching the
    // output file.
    if (at->dropping) return 0;
    try {
        write_bytes(*at->out, {reinterpret_cast<const char*>(bytes), size});
        return 0;
    } catch (...) {
        at->failure = std::current_exception();
        return 1;
    }
}

// Turns a plugin status into an exception. A failed write with no exception kept ends as
// illegal_function_call, like any other unknown status.
void check(pdf_sheet::state& at, int status) {
    if (status == fanfoldr_pdf_ok) return;
    if (status == fanfoldr_pdf_write_failed && at.failure) {
        std::exception_ptr failure = at.failure;
        at.failure = nullptr;
        std::rethrow_exception(failure);
    }
    if (status == fanfoldr_pdf_no_memory) raise_run_error(err::out_of_memory);
    raise_run_error(err::illegal_function_call);
}

void close_state(pdf_sheet::state* at) {
    // Null once finish_pdf has taken the document over.
    if (at->document) {
        at->dropping = true;
        at->plugin.close(at->document);
    }
    delete at;
}

void draw_sheet(pdf_sheet::state& at) {
    at.views.clear();
    for (std::size_t i = 0; i != at.used; ++i)
        at.views.push_back({at.lines[i].data(), at.lines[i].size()});
    const int status = at.plugin.page(at.document, at.views.data(), at.views.size(), at.first_line);
    // The sheet is counted and emptied before check can throw, so a failed sheet is not drawn
    // again.
    at.first_line += at.page_lines;
    at.used = 0;
    check(at, status);
}

std::string& next_line(pdf_sheet::state& at) {
    if (at.used == at.lines.size()) at.lines.emplace_back();
    std::string& line = at.lines[at.used++];
    line.clear();
    return line;
}

void line_added(pdf_sheet::state& at) {
    // The count rises by one a line, so equality catches the full sheet as long as page_lines is
    // at least 1.
    if (static_cast<int>(at.used) == at.page_lines) draw_sheet(at);
}

} // namespace

loaded_pdf_plugin load_pdf_plugin(const plugin_loader& load) {
    const loaded_plugin library = load(std::string(pdf_plugin_name));
    if (!library.symbols) return {std::nullopt, library.problem};
    const library_symbols& symbol = *library.symbols;
    pdf_plugin plugin;
    plugin.open = reinterpret_cast<fanfoldr_pdf_open_fn>(symbol("fanfoldr_pdf_open"));
    plugin.page = reinterpret_cast<fanfoldr_pdf_page_fn>(symbol("fanfoldr_pdf_page"));
    plugin.close = reinterpret_cast<fanfoldr_pdf_close_fn>(symbol("fanfoldr_pdf_close"));
    if (!plugin.open || !plugin.page || !plugin.close)
        return {std::nullopt, std::string(pdf_plugin_name) + ": not a PDF plugin of this program"};
    return {plugin, {}};
}

pdf_sheet start_pdf(const pdf_plugin& plugin, output_file& out, const pdf_layout& layout) {
    pdf_sheet sheet;
    // Owned before the plugin opens anything, so a throw below still runs close_state.
    sheet.at = {new pdf_sheet::state, close_state};
    pdf_sheet::state& at = *sheet.at;
    at.plugin = plugin;
    at.out = &out;
    at.page_lines = layout.page_lines;
    at.lines.reserve(static_cast<std::size_t>(layout.page_lines));
    const fanfoldr_pdf_spec spec{FANFOLDR_PDF_ABI, layout.width.columns, layout.page_lines,
                                 layout.paper == pdf_paper::letter ? fanfoldr_pdf_letter
                                 : layout.paper == pdf_paper::a4   ? fanfoldr_pdf_a4
                                                                   : fanfoldr_pdf_sheet,
                                 layout.title.c_str()};
    const int status = plugin.open(&spec, write_to_output, &at, &at.document);
    // Its opening fails, but for memory, for want of a font it can embed: the PDF has no device
    // to be drawn on here, which is no fault of the program's.
    if (status == fanfoldr_pdf_failed) raise_run_error(err::device_unavailable);
    check(at, status);
    return sheet;
}

void add_sheet_line(pdf_sheet& sheet, std::string_view cut) {
    pdf_sheet::state& at = *sheet.at;
    std::string& line = next_line(at);
    for (const char byte : cut) {
        const auto code = static_cast<unsigned char>(byte);
        // 0x41 is copied as it is; 0x0A or 0x7F goes through cp437_glyph instead of entering the
        // text as a control code.
        if (code >= 0x20 && code < 0x7F)
            line += byte;
        else
            append_utf8(line, cp437_glyph(code));
    }
    line_added(at);
}

void add_pdf_line(pdf_sheet& sheet, std::string_view utf8) {
    pdf_sheet::state& at = *sheet.at;
    next_line(at).assign(utf8);
    line_added(at);
}

void end_pdf_sheet(pdf_sheet& sheet) {
    if (sheet.at->used != 0) draw_sheet(*sheet.at);
}

void finish_pdf(pdf_sheet& sheet) {
    pdf_sheet::state& at = *sheet.at;
    // A sheet of no lines is still a sheet, as the pictures still have their edges.
    if (at.used != 0 || at.first_line == 1) draw_sheet(at);
    fanfoldr_pdf_document* document = at.document;
    // The plugin's close frees the document even when it fails, so the pointer is cleared first or
    // close_state would close it twice.
    at.document = nullptr;
    check(at, at.plugin.close(document));
}

} // namespace fanfoldr
