// The sheet as a web page: each paper line a row of monospace cells in the VGA colours of the
// colour picture, the text column real text that can be selected and copied.
#pragma once

#include "paper/furniture.hpp"
#include "paper/output_file.hpp"

#include <string>
#include <string_view>

namespace fanfoldr {

// The page being written; the paper run feeds it each line's cut (add_sheet_line), between
// start_html_page and finish_html_page.
struct html_sheet {
    output_file* out = nullptr;
    picture_encoding lines = picture_encoding::cp437; // what the cuts are
    std::string row;         // a row of UTF-8 cuts, when the page's buffer has no room for it
    std::string perforation; // the row between two pages
};

// The head, the stylesheet for this width and page length and the top edge. The title is UTF-8;
// the cuts that follow are code page 437 bytes, or UTF-8 characters. A page of pages prints as
// the paper: one sheet of the sheet's own size per page.
html_sheet start_html_page(output_file& out, std::string_view title, paper_width width,
                           picture_encoding lines = picture_encoding::cp437,
                           page_length pages = {});
// The bottom edge and the end of the page.
void finish_html_page(html_sheet& sheet, paper_width width);

// One paper line: the cut, in code page 437 or in UTF-8, as escaped UTF-8. As every cut of the
// paper run, it has line_read_slack readable bytes after it. A character of UTF-8 beyond ASCII,
// with the marks and joiners after it, sits in a box of its cells, so that every row keeps
// the column's width whatever font draws it.
void add_sheet_line(html_sheet& sheet, std::string_view cut);
// The perforation between two pages: drawn, but no text to copy, and where a printed page ends.
void add_sheet_perforation(html_sheet& sheet);

// UTF-8 escaped for a page's text; a byte that is not UTF-8 becomes U+FFFD.
std::string html_escape_utf8(const std::string& utf8);

} // namespace fanfoldr
