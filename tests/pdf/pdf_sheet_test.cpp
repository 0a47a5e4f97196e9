// The PDF as independent readers see it: qpdf checks its structure, poppler's tools give its
// pages, sizes, fonts, text and pixels.
#include "base/run_error.hpp"
#include "pdf/pdf_sheet.hpp"
#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdio.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace fanfoldr {
namespace {

const pdf_plugin& plugin() {
    static const pdf_plugin loaded = [] {
        pdf_plugin p;
        void* library = ::dlopen(FANFOLDR_PDF_PLUGIN, RTLD_NOW | RTLD_LOCAL);
        if (!library) return p;
        p.open = reinterpret_cast<fanfoldr_pdf_open_fn>(::dlsym(library, "fanfoldr_pdf_open"));
        p.page = reinterpret_cast<fanfoldr_pdf_page_fn>(::dlsym(library, "fanfoldr_pdf_page"));
        p.close = reinterpret_cast<fanfoldr_pdf_close_fn>(::dlsym(library, "fanfoldr_pdf_close"));
        return p;
    }();
    return loaded;
}

struct command_result {
    int status = -1;
    std::string output;
};

command_result shell(const std::string& command) {
    command_result result;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    char block[4096];
    while (const std::size_t count = ::fread(block, 1, sizeof block, pipe))
        result.output.append(block, count);
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// The PDF of these paper lines (UTF-8), as the program writes it into a file.
std::string make_pdf(const std::vector<std::string>& lines, pdf_layout layout) {
    std::string bytes;
    file_system sink;
    sink.write = [&bytes](file_handle, const char* data, std::size_t size) {
        bytes.append(data, size);
    };
    sink.close = [](file_handle) {};
    output_file out;
    make_output_buffer(out);
    attach_output(out, sink, 1);
    pdf_sheet sheet = start_pdf(plugin(), out, layout);
    for (const std::string& line : lines) add_pdf_line(sheet, line);
    finish_pdf(sheet);
    close_output(out);
    return bytes;
}

struct pdf_file {
    testing::scratch_dir dir;
    std::string path;
    explicit pdf_file(const std::string& bytes) : path((dir / "sheet.pdf").string()) {
        dir.write("sheet.pdf", bytes);
    }
    std::string run(const std::string& tool, const std::string& after = "") const {
        const command_result r = shell(tool + " '" + path + "'" + after);
        EXPECT_EQ(r.status, 0) << tool << ": " << r.output;
        return r.output;
    }
};

class PdfSheet : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!plugin().open) GTEST_SKIP() << "the PDF plugin did not load";
        if (shell("command -v qpdf && command -v pdfinfo").status != 0)
            GTEST_SKIP() << "qpdf and poppler-utils are needed";
    }
};

std::string field(const std::string& info, const std::string& name) {
    const std::size_t at = info.find(name + ":");
    if (at == std::string::npos) return "";
    const std::size_t value = info.find_first_not_of(' ', at + name.size() + 1);
    return info.substr(value, info.find('\n', value) - value);
}

std::vector<std::string> numbered(int count) {
    std::vector<std::string> lines;
    for (int i = 1; i <= count; ++i) lines.push_back("line " + std::to_string(i));
    return lines;
}

// A sheet is the paper's own size at 10 characters and 6 lines an inch, margins included; on
// letter or A4 it is scaled to fit, turned when that lets it be larger.
TEST_F(PdfSheet, PagesAndSizes) {
    struct row {
        int columns;
        int page_lines;
        pdf_paper paper;
        int lines;
        const char* pages;
        const char* size;
    };
    for (const row r : {
             row{69, 66, pdf_paper::sheet, 150, "3", "568.8 x 792 pts"},
             row{69, 66, pdf_paper::sheet, 132, "2", "568.8 x 792 pts"},
             row{69, 66, pdf_paper::sheet, 0, "1", "568.8 x 792 pts"},
             row{132, 66, pdf_paper::sheet, 10, "1", "1022.4 x 792 pts"},
             row{69, 10, pdf_paper::sheet, 25, "3", "568.8 x 120 pts"},
             row{69, 66, pdf_paper::letter, 1, "1", "612 x 792 pts (letter)"},
             row{132, 66, pdf_paper::letter, 1, "1", "792 x 612 pts (letter)"},
             row{69, 66, pdf_paper::a4, 1, "1", "595.276 x 841.89 pts (A4)"},
             row{132, 66, pdf_paper::a4, 1, "1", "841.89 x 595.276 pts (A4)"},
         }) {
        const pdf_file pdf(make_pdf(numbered(r.lines), {{r.columns}, r.page_lines, r.paper, "t"}));
        const std::string check = pdf.run("qpdf --check");
        EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
        const std::string info = pdf.run("pdfinfo");
        EXPECT_EQ(field(info, "Pages"), r.pages) << r.columns << " " << r.lines;
        EXPECT_EQ(field(info, "Page size"), r.size) << r.columns << " " << r.lines;
        EXPECT_EQ(field(info, "Title"), "t");
    }
}

std::vector<std::string> text_lines(const std::string& text, std::size_t margin) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        line.erase(0, std::min(margin, line.find_first_not_of(" \f")));
        line.erase(line.find_last_not_of(' ') + 1);
        if (!line.empty() && line != "\f") lines.push_back(line);
    }
    return lines;
}

std::string single_blanks(std::string line) {
    for (std::size_t at; (at = line.find("  ")) != std::string::npos;) line.erase(at, 1);
    return line;
}

// Each page's text comes back in order, in every script, from fonts that are all embedded: on
// the grid of the cells exactly (the margin's five blanks before it), and as poppler lays it out
// with its own blanks between words.
TEST_F(PdfSheet, TextIsRealTextInEmbeddedFonts) {
    const std::vector<std::string> lines{
        "Plain ASCII, with  two blanks",
        "  Accented: déjà vu, naïve, Ångström",
        "Cyrillic: Съешь же ещё этих мягких",
        "CJK: 漢字かなカナ한글 and after",
        "Box: ┌─┐ ░▒▓ ☺ <&>",
    };
    std::vector<std::string> two_pages = lines;
    two_pages.insert(two_pages.end(), lines.begin(), lines.end());
    // The colour emoji are pictures from their own font, and text all the same; a flag is one
    // picture of two letters, a keycap one of its three characters; a mark is copied with the
    // character it is set on, and so is a character that no font has (Thai, here).
    const std::string emoji = "Emoji: \U0001F600 e\u0301 \U0001F1E9\U0001F1EA \u6F22 "
                              "1\uFE0F\u20E3 \u0E2A\u0E27\u0E31 drawn";
    two_pages.push_back(emoji);
    const pdf_file pdf(make_pdf(two_pages, {{69}, 5, pdf_paper::sheet, "scripts"}));
    // Its fonts, pictures and marked text, and the offsets of all its objects, as qpdf reads
    // them.
    const std::string check = pdf.run("qpdf --check");
    EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
    EXPECT_EQ(field(pdf.run("pdfinfo"), "Pages"), "3");
    for (const char* page : {"1", "2"}) {
        const std::string pages = std::string(" -f ") + page + " -l " + page;
        EXPECT_EQ(text_lines(pdf.run("pdftotext -fixed 7.2" + pages, " -"), 5), lines);
        std::vector<std::string> expected;
        for (const std::string& line : lines) {
            const std::string single = single_blanks(line);
            expected.push_back(single.substr(single.find_first_not_of(' ')));
        }
        std::vector<std::string> got;
        for (const std::string& line : text_lines(pdf.run("pdftotext -layout" + pages, " -"), 99))
            got.push_back(single_blanks(line));
        EXPECT_EQ(got, expected);
    }
    EXPECT_EQ(text_lines(pdf.run("pdftotext -fixed 7.2 -f 3 -l 3", " -"), 5),
              std::vector<std::string>{emoji});
    EXPECT_EQ(text_lines(pdf.run("pdftotext -layout -f 3 -l 3", " -"), 99),
              std::vector<std::string>{emoji});
    const std::string fonts = pdf.run("pdffonts");
    // Two lines of headings, then a line a font; the emb column says yes for each.
    int count = 0;
    for (std::size_t at = fonts.find('\n', fonts.find("---")) + 1; at < fonts.size();) {
        const std::size_t end = fonts.find('\n', at);
        const std::string line = fonts.substr(at, end - at);
        at = end + 1;
        if (line.empty()) continue;
        ++count;
        EXPECT_NE(line.find(" yes "), std::string::npos) << line;
    }
    EXPECT_GE(count, 2) << fonts;
    EXPECT_NE(fonts.find("DejaVuSansMono"), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("CJK"), std::string::npos) << fonts;
}

struct rgb {
    int red, green, blue;
    bool operator==(const rgb&) const = default;
};

// The first page at 10 pixels a cell across and 12 a line down (72 dpi on a 7.2 by 12 point cell
// is 7.2 pixels: rendered at 100 dpi a cell is 10 pixels wide, 16.67 high).
struct page_pixels {
    int width = 0;
    int height = 0;
    std::string data;
    rgb at(double cell_x, double row_y) const {
        const int x = static_cast<int>(cell_x * 10);
        const int y = static_cast<int>(row_y * 100.0 / 6);
        const std::size_t i = 3 * (static_cast<std::size_t>(y) * width + x);
        return {static_cast<unsigned char>(data[i]), static_cast<unsigned char>(data[i + 1]),
                static_cast<unsigned char>(data[i + 2])};
    }
};

page_pixels render(const pdf_file& pdf) {
    const std::string ppm = pdf.dir.path / "page";
    shell("pdftoppm -r 100 -f 1 -l 1 -singlefile '" + pdf.path + "' '" + ppm + "'");
    std::string bytes = pdf.dir.read("page.ppm");
    page_pixels page;
    int maximum = 0;
    int used = 0;
    if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &page.width, &page.height, &maximum, &used) !=
        3)
        return page;
    page.data = bytes.substr(static_cast<std::size_t>(used) + 1);
    return page;
}

// Margins grey, four lines on cyan then one on grey, a hole on every second line, black edges
// and rules, as the pictures draw them.
TEST_F(PdfSheet, PaperHasTheBarsHolesAndEdges) {
    if (shell("command -v pdftoppm").status != 0) GTEST_SKIP() << "pdftoppm is needed";
    const pdf_file pdf(make_pdf({}, {{69}, 66, pdf_paper::sheet, ""}));
    const page_pixels page = render(pdf);
    ASSERT_EQ(page.width, 790);
    ASSERT_EQ(page.height, 1100);
    const rgb black{0, 0, 0}, cyan{0, 170, 170}, grey{170, 170, 170}, white{255, 255, 255};
    EXPECT_EQ(page.at(10, 0.5), cyan);     // line 1
    EXPECT_EQ(page.at(10, 3.5), cyan);     // line 4
    EXPECT_EQ(page.at(10, 4.5), grey);     // line 5
    EXPECT_EQ(page.at(70, 9.5), grey);     // line 10
    EXPECT_EQ(page.at(70, 10.5), cyan);    // line 11
    EXPECT_EQ(page.at(1.5, 0.5), grey);    // the left strip
    EXPECT_EQ(page.at(77.5, 20.5), grey);  // the right strip
    EXPECT_EQ(page.at(2.5, 0.5), grey);    // no hole on line 1
    EXPECT_EQ(page.at(2.5, 1.5), white);   // a hole on line 2
    EXPECT_EQ(page.at(76.5, 1.5), white);  // and on the right
    EXPECT_EQ(page.at(76.5, 65.5), white); // line 66
    EXPECT_EQ(page.at(0.5, 30.3), black);  // the edges and the rules
    EXPECT_EQ(page.at(4.5, 30.3), black);
    EXPECT_EQ(page.at(74.5, 30.3), black);
    EXPECT_EQ(page.at(78.5, 30.3), black);
}

// A line's text sits in its own row, its baseline where the pictures' cells put it (three
// quarters down), as its ink shows and as the box a reader selects it by; an emoji is its
// picture in its two cells.
TEST_F(PdfSheet, TextSitsInItsRow) {
    if (shell("command -v pdftoppm").status != 0) GTEST_SKIP() << "pdftoppm is needed";
    const pdf_file pdf(
        make_pdf({"", "", "HHHHHHHHHH \U0001F600"}, {{69}, 66, pdf_paper::sheet, ""}));
    const page_pixels page = render(pdf);
    ASSERT_EQ(page.height, 1100);
    int top = -1;
    int bottom = -1;
    for (int y = 5; y < 100; ++y) // below the perforation
        for (int x = 50; x < 150; ++x)
            if (page.at(x / 10.0, (y + 0.5) * 6 / 100.0) == rgb{0, 0, 0}) {
                if (top < 0) top = y;
                bottom = y;
            }
    // Rows are 16.67 pixels high: the third from 33.3 to 50, its baseline at 45.8.
    EXPECT_GE(top, 33);
    EXPECT_GE(bottom, 44);
    EXPECT_LE(bottom, 46);
    const rgb face = page.at(17, 2.5);
    EXPECT_TRUE(face.red > 180 && face.blue < 120)
        << face.red << " " << face.green << " " << face.blue;
    const std::string boxes = pdf.run("pdftotext -bbox", " -");
    EXPECT_NE(boxes.find("yMin=\"24.0"), std::string::npos) << boxes;
    EXPECT_NE(boxes.find("yMax=\"35.9"), std::string::npos) << boxes;
}

// A write that fails stops the document with the output's own run error.
TEST_F(PdfSheet, FailedWriteIsTheOutputsError) {
    file_system full;
    full.write = [](file_handle, const char*, std::size_t) { raise_run_error(err::disk_full); };
    full.close = [](file_handle) {};
    output_file out;
    make_output_buffer(out, 4096, 4096);
    attach_output(out, full, 1);
    try {
        pdf_sheet sheet = start_pdf(plugin(), out, {{69}, 66, pdf_paper::sheet, ""});
        for (int i = 0; i < 5000; ++i) add_pdf_line(sheet, "a line of text to fill the buffer");
        finish_pdf(sheet);
        FAIL() << "no failure";
    } catch (const run_error& error) {
        EXPECT_EQ(error.number(), err::disk_full);
    }
    close_output_quietly(out);
}

} // namespace
} // namespace fanfoldr
