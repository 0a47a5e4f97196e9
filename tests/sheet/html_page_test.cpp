/*
 * Builds the HTML page in an in-memory file system and compares its text with what is expected.
 * Lines go from listed_lines through write_paper or write_wrapped_paper, which fill the ANS and
 * ASC pictures and the HTML sheet in one pass, or straight into the sheet through add_sheet_line.
 * The order is the same throughout: open the outputs, start the page, add the lines, finish the
 * page, close the outputs, and only then read the file back. Tests that look at single lines take
 * the page apart with rows_of, where the first and last rows are the rules around the text.
 */
#include "paper/writer.hpp"
#include "sheet/html_page.hpp"
#include "support/memory_files.hpp"
#include "support/open_output.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fanfoldr {
namespace {

using testing::memory_files;
using testing::open_output;

TEST(HtmlText, TitleIsEscapedAndMadeValidUtf8) {
    EXPECT_EQ(html_escape_utf8("a<b>&\"c\".txt"), "a&lt;b&gt;&amp;&quot;c&quot;.txt");
    EXPECT_EQ(html_escape_utf8("Björn.txt"), "Björn.txt");
    // Neither byte forms a character: 0xFF starts none, and 0xC3 needs a continuation byte but
    // meets the full stop. Each gets a replacement character of its own, and the full stop
    // survives.
    EXPECT_EQ(html_escape_utf8("bad\xff\xc3.txt"), "bad\uFFFD\uFFFD.txt");
    // An overlong slash and an encoded surrogate, five bytes in all, become one replacement
    // character per byte. U+FFFD takes three bytes in UTF-8, hence 5 * 3.
    EXPECT_EQ(html_escape_utf8("\xc0\xaf\xed\xa0\x80"),
              std::string(5 * 3, '\0').replace(0, 15, "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"));
}

// Lines from memory, with the readable bytes after each that every source gives.
struct listed_lines {
    std::vector<std::string> lines;
    // Index of the line to hand out next; equal to the number of lines once all are read.
    std::size_t next = 0;
    // Owns the bytes behind the view last returned, so that view holds only until the next read.
    std::string held = {};
};

// The source must not be at its end, since the index is not checked. The slack is filled with '#'
// and left out of the view, so a writer that took bytes past the line's end would show them in the
// page.
std::string_view read_source_line(listed_lines& source) {
    source.held = source.lines[source.next++] + std::string(line_read_slack, '#');
    return std::string_view(source.held).substr(0, source.held.size() - line_read_slack);
}

bool source_at_end(listed_lines& source) {
    return source.next == source.lines.size();
}

std::string page_of(std::vector<std::string> lines, paper_width width, std::int16_t column = 1) {
    memory_files fs;
    const file_system ops = fs.seam();
    listed_lines source{std::move(lines)};
    output_file ans;
    output_file asc;
    output_file html;
    open_output(ans, ops, "/work/S.ANS");
    open_output(asc, ops, "/work/S.ASC");
    open_output(html, ops, "/work/S.html", 64);
    html_sheet sheet = start_html_page(html, "S<1>.txt", width);
    write_paper(source, ans, asc, column, width, sheet);
    finish_html_page(sheet, width);
    close_output(ans);
    close_output(asc);
    close_output(html);
    return fs.files["/work/S.html"];
}

// Takes what stands between the end of each opening tag and the next closing one, so attributes
// are dropped and inner markup stays. For "<p>ab</p>" the tag ends at 2 and the closing one starts
// at 5, which gives 5 - 2 - 1 = 2 characters.
std::vector<std::string> rows_of(const std::string& page) {
    std::vector<std::string> rows;
    for (std::size_t at = page.find("<p"); at != std::string::npos; at = page.find("<p", at + 1)) {
        const std::size_t open_end = page.find('>', at);
        rows.push_back(page.substr(open_end + 1, page.find("</p>", at) - open_end - 1));
    }
    return rows;
}

TEST(HtmlText, BytesBecomeTheirGlyphsAndMarkupIsEscaped) {
    struct row {
        std::string cp437;
        std::string page;
    };
    // Control bytes, tab and carriage return included, must come out as glyphs and not act as
    // controls. The literal with \x0d is split because the letters after it are hex digits and
    // would otherwise join the escape.
    const row rows[] = {
        {"plain text, 8+ bytes", "plain text, 8+ bytes"},
        {"a<b>&c", "a&lt;b&gt;&amp;c"},
        {"if (a < b && c > d) return;", "if (a &lt; b &amp;&amp; c &gt; d) return;"},
        {"\xb3\xc4\xda\xbf\xc0\xd9", "│─┌┐└┘"},
        {"Bj\x94rn \x9c\xab", "Björn £½"},
        {"\x01\x09\x1a\x1b\x7f\xff", "☺○→←⌂\u00a0"},
        {"12345678\x0d"
         "abcdefg<",
         "12345678♪abcdefg&lt;"},
        {"\"quoted\" 'single'", "\"quoted\" 'single'"},
        {"", ""},
    };
    // Row 0 is the rule above the text, so the line under test is row 1.
    for (const row& r : rows)
        EXPECT_EQ(rows_of(page_of({r.cp437}, {max_text_width}))[1], r.page) << r.cp437;
}

// Cuts of UTF-8: ASCII as the code page 437 cuts have it, every other character as itself, and a
// character beyond ASCII or with marks after it in a box of its cells, the row's text then in one
// element. Each in a buffer that holds the row and in one too small for it.
TEST(HtmlText, CharactersOfUtf8CutsAndTheirBoxes) {
    struct row {
        std::string cut;
        std::string page;
    };
    // In these rows <i> boxes one cell and <b> two. A variation selector after the 1 pulls that
    // digit out of its ASCII run into a box two cells wide, and the ideograph with three marks is
    // 3 + 3 * 2 = 9 bytes long.
    const row rows[] = {
        {"plain <text> & more, past sixteen bytes",
         "<p>plain &lt;text&gt; &amp; more, past sixteen bytes</p>\n"},
        {"\x1b[0m\x7f", "<p>←[0m⌂</p>\n"},
        {"", "<p></p>\n"},
        {"Bj\u00f6rn", "<p><span>Bj<i>\u00f6</i>rn</span></p>\n"},
        {"e\u0301 <n\u0303", "<p><span><i>e\u0301</i> &lt;<i>n\u0303</i></span></p>\n"},
        {"\u4e2d\u6587 & \u5b57",
         "<p><span><b>\u4e2d</b><b>\u6587</b> &amp; <b>\u5b57</b></span></p>\n"},
        // Marks after an ASCII run take its last byte; a character with marks past eight bytes.
        {"ab1\uFE0F\u4e2d\u0301\u0302\u0303x",
         "<p><span>ab<b>1\uFE0F</b><b>\u4e2d\u0301\u0302\u0303</b>x</span></p>\n"},
        // A byte beyond ASCII that starts no character has no box, nor its row the long tag.
        {"a\x80z", "<p>a\u00c7z</p>\n"},
        {std::string(40, 'a') + "\u00e9" + std::string(20, '&'),
         "<p><span>" + std::string(40, 'a') + "<i>\u00e9</i>" +
             [] {
                 std::string amps;
                 // Twenty ampersands grow to 100 bytes, so this row of 170 bytes with its tags
                 // cannot fit the 64-byte buffer.
                 for (int i = 0; i < 20; ++i) amps += "&amp;";
                 return amps;
             }() +
             "</span></p>\n"},
    };
    for (const std::size_t buffer : {std::size_t{64}, io_block_size}) {
        for (const row& r : rows) {
            memory_files fs;
            const file_system ops = fs.seam();
            output_file html;
            open_output(html, ops, "/work/S.html", buffer);
            html_sheet sheet = start_html_page(html, "S", {}, picture_encoding::utf8);
            // The bytes after the cut are markup characters, so reading them as text would add
            // visible escapes to the row.
            const std::string held = r.cut + std::string(line_read_slack, '<');
            add_sheet_line(sheet, std::string_view(held).substr(0, r.cut.size()));
            // The same cut again: the second copy must follow the first directly and be identical,
            // which shows that a row leaves nothing behind for the next.
            add_sheet_line(sheet, std::string_view(held).substr(0, r.cut.size()));
            finish_html_page(sheet, {});
            close_output(html);
            const std::string& page = fs.files["/work/S.html"];
            const std::size_t first = page.find(r.page);
            // Stops here when the row is missing, as the position is used for substr below.
            ASSERT_NE(first, std::string::npos) << r.cut << " in " << buffer;
            EXPECT_EQ(page.substr(first + r.page.size(), r.page.size()), r.page) << r.cut;
        }
    }
}

// The page of UTF-8 lines when the pictures beside it are made and when nothing reads them (as
// --stdout=html has it), cut or wrapped.
std::string utf8_page_of(const std::vector<std::string>& lines, bool pictures, bool wrapped) {
    memory_files fs;
    const file_system ops = fs.seam();
    listed_lines source{lines};
    output_file ans;
    output_file asc;
    output_file html;
    open_output(ans, ops, "/work/S.ANS");
    open_output(asc, ops, "/work/S.ASC");
    open_output(html, ops, "/work/S.html");
    // Discarding comes before any line is written, so the pictures' files stay empty.
    if (!pictures) {
        discard_output(ans);
        discard_output(asc);
    }
    const paper_width width{20};
    html_sheet sheet = start_html_page(html, "S", width, picture_encoding::utf8, {4});
    const picture_form form{picture_encoding::utf8, false, {4}};
    if (wrapped)
        write_wrapped_paper(source, ans, asc, 2, width, sheet, form);
    else
        write_paper(source, ans, asc, 2, width, sheet, form);
    finish_html_page(sheet, width);
    close_output(ans);
    close_output(asc);
    close_output(html);
    // Makes sure the flag took effect; otherwise the comparison of the two pages would prove
    // nothing.
    EXPECT_EQ(fs.files["/work/S.ANS"].empty(), !pictures);
    return fs.files["/work/S.html"];
}

TEST(HtmlPage, PageAloneIsThePageBesideThePictures) {
    // The first line has 31 cells from column 2 on, more than the 20 of the paper, so it has to be
    // cut or wrapped.
    const std::vector<std::string> lines = {
        "x\u4e2d\u6587 and more than twenty cells", "", "caf\u00e9 <&>", "a", "b", "c", "d"};
    for (const bool wrapped : {false, true}) {
        const std::string page = utf8_page_of(lines, true, wrapped);
        EXPECT_NE(page.find("<b>\u6587</b>"), std::string::npos);
        EXPECT_NE(page.find("perforation\"><i>"), std::string::npos);
        EXPECT_EQ(utf8_page_of(lines, false, wrapped), page) << wrapped;
    }
}

TEST(HtmlPage, OneRowPerPaperLineWithTheCutAsText) {
    // Longer than both widths tried, so the cut shows in each.
    const std::string wide(140, 'w');
    for (const int columns : {69, 132}) {
        // A small buffer, so rows that do not fit it take the other way out.
        const std::string page = page_of({"Hello", "", "a < b & c", wide, "\x1b[31m"}, {columns});
        const std::vector<std::string> rows = rows_of(page);
        // Five lines and the two rules; the empty line keeps a row of its own.
        ASSERT_EQ(rows.size(), 7u);
        // The rule's character is several bytes long in UTF-8, so it is appended as a string once
        // per column.
        std::string rule;
        for (int i = 0; i < columns; ++i) rule += "─";
        EXPECT_EQ(rows[0], rule);
        EXPECT_EQ(rows[1], "Hello");
        EXPECT_EQ(rows[2], "");
        EXPECT_EQ(rows[3], "a &lt; b &amp; c");
        EXPECT_EQ(rows[4], wide.substr(0, static_cast<std::size_t>(columns)));
        EXPECT_EQ(rows[5], "←[31m");
        EXPECT_EQ(rows[6], rule);
        EXPECT_NE(page.find("<title>S&lt;1&gt;.txt</title>"), std::string::npos);
        EXPECT_NE(page.find("grid-template-columns:5ch " + std::to_string(columns) + "ch 5ch"),
                  std::string::npos);
        EXPECT_EQ(page.find("<script"), std::string::npos);
        EXPECT_EQ(page.find("http"), std::string::npos); // nothing from elsewhere
        EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n"));
        EXPECT_TRUE(page.ends_with("</html>\n"));
    }
}

// What lies past the cut, in the bytes the paper run may read there, is not the line's.
TEST(HtmlPage, EscapesAtTheEndOfTheColumnAndNotPastIt) {
    // With 63 bytes before it, the special character is byte 64 of the line; in the second line it
    // is byte 65. The third line fills the default 69 columns with 68 letters and one '>', and the
    // "<<<" behind it must not appear.
    const std::string a63(63, 'a');
    const std::vector<std::string> rows =
        rows_of(page_of({a63 + "<", a63 + "b&", std::string(68, 'c') + "><<<", a63 + "\x80"}, {}));
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[1], a63 + "&lt;");
    EXPECT_EQ(rows[2], a63 + "b&amp;");
    EXPECT_EQ(rows[3], std::string(68, 'c') + "&gt;");
    EXPECT_EQ(rows[4], a63 + "Ç");
}

TEST(HtmlPage, StartColumnShiftsTheText) {
    // Columns count from 1, so starting at 5 drops the four characters "0123". A line that ends
    // before the start column still gives a row, an empty one.
    const std::vector<std::string> rows = rows_of(page_of({"0123456789", "ab"}, {}, 5));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1], "456789");
    EXPECT_EQ(rows[2], "");
}

} // namespace
} // namespace fanfoldr
