#include "sheet/sheets.hpp"

#include "paper/writer.hpp"

#include <ctime>

namespace fanfoldr {

sheets start_sheets(output_file* page, std::string_view title, paper_width width,
                    picture_encoding lines) {
    sheets sheet;
    if (page) sheet.page = start_html_page(*page, title, width, lines);
    return sheet;
}

void add_sheet_line(sheets& sheet, std::string_view cut) {
    ++sheet.lines;
    if (sheet.page.out) add_sheet_line(sheet.page, cut);
}

std::int64_t finish_sheets(sheets& sheet, output_file& ans, const record_fields* record,
                           paper_width width, bool with_prologue) {
    if (sheet.page.out) finish_html_page(sheet.page, width);
    const std::int64_t picture_bytes = ans_picture_bytes(width, sheet.lines, with_prologue);
    if (record)
        write_bytes(ans,
                    sauce_record({record->title, record->date, picture_bytes, width, sheet.lines}));
    return picture_bytes;
}

calendar_date today() {
    const std::time_t now = std::time(nullptr);
    const std::tm* local = std::localtime(&now);
    if (!local) return {};
    return {local->tm_year + 1900, local->tm_mon + 1, local->tm_mday};
}

} // namespace fanfoldr
