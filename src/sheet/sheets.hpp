// What goes beside the pictures: the web page, fed each paper line's cut, and the record
// appended to the colour picture once the paper is written.
#pragma once

#include "paper/furniture.hpp"
#include "paper/output_file.hpp"
#include "pdf/pdf_sheet.hpp"
#include "sheet/html_page.hpp"
#include "sheet/sauce.hpp"

#include <cstdint>
#include <string_view>

namespace fanfoldr {

struct sheets {
    html_sheet page;    // no page when its output is null
    pdf_sheet document; // no PDF when it holds no state
    picture_encoding cuts = picture_encoding::cp437;
    std::int64_t lines = 0;
    std::int64_t perforations = 0;
};

// Starts the page on `page` when it is given, with perforations where the pages end. The title
// is UTF-8; the cuts are the pictures' lines, code page 437 or UTF-8.
sheets start_sheets(output_file* page, std::string_view title, paper_width width,
                    picture_encoding lines = picture_encoding::cp437, page_length pages = {});

// Starts the PDF too.
void start_document(sheets& sheet, const pdf_plugin& plugin, output_file& out,
                    const pdf_layout& layout);

// The paper run's sheet: counts the lines and perforations for the record and hands them to the
// page.
void add_sheet_line(sheets& sheet, std::string_view cut);
void add_sheet_perforation(sheets& sheet);

// What the record says besides the paper's own measures.
struct record_fields {
    std::string_view title; // code page 437
    calendar_date date;
};

// Ends the page and the PDF, and appends the record (when given) to the colour picture. Gives the
// colour picture's size without the record, in code page 437, with its prologue or without.
std::int64_t finish_sheets(sheets& sheet, output_file& ans, const record_fields* record,
                           paper_width width, bool with_prologue = true);

// The local date of today, as the record holds it.
calendar_date today();

} // namespace fanfoldr
