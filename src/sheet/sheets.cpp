/*
 * Fans each paper line's cut out to an optional web page and an optional PDF, and counts lines and
 * perforations even when neither is open. Those counts give the colour picture's size and rows at
 * the end, so finish_sheets must follow the last line.
 */
#include "sheet/sheets.hpp"

#include "paper/writer.hpp"

#include <ctime>

namespace fanfoldr {

sheets start_sheets(output_file* page, std::string_view title, paper_width width,
                    picture_encoding lines, page_length pages) {
    sheets sheet;
    sheet.cuts = lines;
    if (page) sheet.page = start_html_page(*page, title, width, lines, pages);
    return sheet;
}

// Call after start_sheets, whose fresh result would replace the PDF state stored here.
void start_document(sheets& sheet, const pdf_plugin& plugin, output_file& out,
                    const pdf_layout& layout) {
    sheet.document = start_pdf(plugin, out, layout);
}

void add_sheet_line(sheets& sheet, std::string_view cut) {
    ++sheet.lines;
    if (sheet.page.out) add_sheet_line(sheet.page, cut);
    if (!sheet.document.at) return;
    // The web page got its encoding at its start; for the PDF it is chosen here on each line.
    if (sheet.cuts == picture_encoding::utf8)
        add_pdf_line(sheet.document, cut);
    else
        add_sheet_line(sheet.document, cut);
}

void add_sheet_perforation(sheets& sheet) {
    ++sheet.perforations;
    if (sheet.page.out) add_sheet_perforation(sheet.page);
    if (sheet.document.at) end_pdf_sheet(sheet.document);
}

std::int64_t finish_sheets(sheets& sheet, output_file& ans, const record_fields* record,
                           paper_width width, bool with_prologue) {
    if (sheet.page.out) finish_html_page(sheet.page, width);
    if (sheet.document.at) finish_pdf(sheet.document);
    // Worked out from the counts, not measured from ans. With 120 lines and 1 perforation the
    // record is given 121 rows, to which sauce_record adds the two edges, making 123.
    const std::int64_t picture_bytes =
        ans_picture_bytes(width, sheet.lines, with_prologue, sheet.perforations);
    // The record's rows count the perforations' rows with the paper lines.
    if (record)
        write_bytes(ans, sauce_record({record->title, record->date, picture_bytes, width,
                                       sheet.lines + sheet.perforations}));
    return picture_bytes;
}

calendar_date today() {
    const std::time_t now = std::time(nullptr);
    const std::tm* local = std::localtime(&now);
    // Without a local time the date falls back to calendar_date's defaults, 1 January 1980.
    if (!local) return {};
    return {local->tm_year + 1900, local->tm_mon + 1, local->tm_mday};
}

} // namespace fanfoldr
