#include "paper/writer.hpp"
#include "support/memory_files.hpp"
#include "text/page_layout.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace fanfoldr {
namespace {

using testing::memory_files;

struct paper_line {
    std::string text;
    bool breaks = false; // a perforation before it
    friend bool operator==(const paper_line&, const paper_line&) = default;
    friend void PrintTo(const paper_line& line, std::ostream* out) {
        *out << (line.breaks ? "~" : "") << ::testing::PrintToString(line.text);
    }
};

struct laid_out {
    std::vector<paper_line> lines;
    std::int64_t truncated = 0;
    int cp437_lines = 0; // laid out from the reader's code page 437 bytes
};

// The characters of code page 437 bytes that the reader made of one-cell characters.
std::string utf8_of_cp437(std::string_view bytes) {
    static const char* const upper[128] = {
        "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",
        "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",
        "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",
        "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
        "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
        "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
        "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",
        "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\u00a0"};
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80)
            text += c;
        else
            text += upper[byte - 0x80];
    }
    return text;
}

// The paper lines as the layout hands them out, read the way the paper reads them: the end
// test, then a line, each with its slack readable (the sanitizer build catches a short one).
laid_out dress_all(const std::string& text, const page_dress& dress, bool cp437_lines = false) {
    memory_files fs;
    fs.files["/work/s.txt"] = text;
    const file_system ops = fs.seam();
    const file_handle file = *ops.open("/work/s.txt", open_mode::read, io_step::open_source);
    text_reader reader = open_text(
        ops, file,
        {.tab_size = 8, .characters = true, .form_feeds = true, .cp437_lines = cp437_lines});
    form_feed_lines parts{reader};
    dressed_lines dressed{parts, dress};
    laid_out out;
    while (!source_at_end(dressed)) {
        const std::string_view line = read_source_line(dressed);
        volatile char last = line.data()[line.size() + line_read_slack - 1];
        (void)last;
        // A line laid out from the reader's code page 437 bytes, as code page 437 pictures take
        // it, is kept as its characters for the comparison.
        std::string characters(line);
        if (line_in_cp437(dressed)) {
            characters = utf8_of_cp437(line);
            ++out.cp437_lines;
        }
        out.lines.push_back({characters, page_break_before(dressed)});
    }
    out.truncated = dressed.truncated;
    ops.close(file);
    return out;
}

// The same from the whole lines, each laid out at once by the paper's own wrap of a whole line:
// its parts between form feeds, each part's paper lines after the number or its blanks, the
// pages filled at a form feed, a header and a blank atop each page.
laid_out dress_whole(const std::string& text, const page_dress& dress) {
    const int room = dress.width.columns - (dress.line_numbers ? line_number_cells : 0);
    laid_out out;
    std::vector<paper_line>& paper = out.lines;
    const auto top = [&] {
        return paper.empty() || (dress.page_lines != 0 && paper.size() % dress.page_lines == 0);
    };
    const auto add_text = [&](std::string line, bool breaks) {
        if (dress.header && top()) {
            const auto page = dress.page_lines == 0
                                  ? 1
                                  : static_cast<std::int64_t>(paper.size()) / dress.page_lines + 1;
            paper.push_back({header_text(dress, page), breaks});
            paper.push_back({"", false});
            breaks = false;
        }
        paper.push_back({std::move(line), breaks});
    };
    bool pending = false;
    std::uint64_t number = 0;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(from, end - from);
        from = end + 1;
        ++number;
        std::vector<std::string> parts;
        std::vector<bool> breaks;
        std::size_t at = 0;
        for (;;) {
            const std::size_t feed = line.find('\f', at);
            const std::string part = line.substr(at, feed - at);
            if (feed == std::string::npos || !part.empty()) {
                parts.push_back(part);
                breaks.push_back(pending);
                pending = false;
            }
            if (feed == std::string::npos) break;
            pending = true;
            at = feed + 1;
        }
        bool numbered = false;
        for (std::size_t k = 0; k != parts.size(); ++k) {
            bool page_break = false;
            if (breaks[k] && !paper.empty()) {
                if (dress.page_lines != 0)
                    while (paper.size() % dress.page_lines != 0) paper.push_back({"", false});
                else
                    page_break = true;
            }
            const auto prefix = [&] {
                if (!dress.line_numbers) return std::string();
                if (numbered) return std::string(line_number_cells, ' ');
                numbered = true;
                std::string digits = std::to_string(number % 1000000);
                return std::string(6 - digits.size(), ' ') + digits + " ";
            };
            const std::string& source = parts[k];
            std::string padded = source + std::string(line_read_slack, ' ');
            const std::string_view whole(padded.data(), source.size());
            if (dress.truncate) {
                const paper_detail::cell_cut cut =
                    paper_detail::cut_cells(whole, dress.start_column, room);
                out.truncated += cut.truncated ? 1 : 0;
                add_text(prefix() + std::string(cut.lead, ' ') + std::string(cut.text), page_break);
                continue;
            }
            paper_detail::wrap_cells(
                whole, dress.start_column, room, [&](std::string_view cut, int lead, int, bool) {
                    add_text(prefix() + std::string(lead, ' ') + std::string(cut), page_break);
                    page_break = false;
                });
        }
    }
    return out;
}

struct streaming_case {
    std::string name;
    std::string text;
    page_dress dress;
};

std::string repeat(std::string_view unit, std::size_t bytes) {
    std::string text;
    while (text.size() < bytes) text += unit;
    return text;
}

page_dress numbered(int page_lines = 0, std::int16_t column = 1, bool truncate = false) {
    return {{}, page_lines, column, truncate, true, false, "s.txt", "2027-01-03 02:30"};
}

page_dress headed(int page_lines, bool numbers) {
    return {{}, page_lines, 1, false, numbers, true, "s.txt", "2027-01-03 02:30"};
}

// A reader hands out a line of more than 64 KiB in pieces that end about there; each case puts
// what a piece boundary could split at every place around it.
std::vector<streaming_case> streaming_cases() {
    std::vector<streaming_case> cases;
    const std::string words = repeat("fold the paper ", 200000);
    cases.push_back({"WordsWrappedWithNumbers", "short\n" + words + "\nlast\n", numbered()});
    cases.push_back({"OneWordWithNumbers", repeat("x", 300000) + "\n", numbered()});
    cases.push_back({"FromAColumn", "a\n" + words + "\n", numbered(0, 40)});
    cases.push_back(
        {"Truncated", words + "\n" + repeat("\u5b57", 100000) + "\nb\n", numbered(0, 3, true)});
    for (std::size_t at = 65510; at <= 65530; at += 2) {
        const std::string before = repeat("ab ", at).substr(0, at);
        const std::string after = repeat(" cd", 70000);
        const std::string tag = std::to_string(at);
        cases.push_back({"Wide" + tag, before + "\u5b57\u5b57" + after + "\n", numbered()});
        cases.push_back({"Mark" + tag, before + "e\u0301" + after + "\n", numbered()});
        cases.push_back({"Feed" + tag, "x\n" + before + "\f" + after + "\n", numbered(10)});
        cases.push_back({"FeedNoPages" + tag, before + "\f\f" + after + "\n", numbered()});
        cases.push_back({"FeedThenColumn" + tag, before + "\fab" + after + "\n", numbered(0, 9)});
        cases.push_back({"PageEndsInTheLine" + tag, before + after + "\n", headed(50, true)});
    }
    cases.push_back({"HeaderPagesWithoutNumbers", words + "\n", headed(7, false)});
    // What joins to nothing before it goes, from the first column too, short line or long.
    cases.push_back({"JoinerFirst", "\u200dab\n\u0301cd\n\u200d" + words + "\n", numbered()});
    return cases;
}

TEST(PageLayout, ALineInPiecesIsLaidOutAsTheWholeLine) {
    for (const streaming_case& c : streaming_cases()) {
        SCOPED_TRACE(c.name);
        const laid_out streamed = dress_all(c.text, c.dress);
        const laid_out whole = dress_whole(c.text, c.dress);
        for (std::size_t i = 0; i != std::min(streamed.lines.size(), whole.lines.size()); ++i)
            ASSERT_EQ(streamed.lines[i], whole.lines[i]) << "paper line " << i;
        ASSERT_EQ(streamed.lines.size(), whole.lines.size());
        EXPECT_EQ(streamed.truncated, whole.truncated);
    }
}

// Code page 437 pictures take a line of one-cell characters as the reader's code page 437 bytes,
// laid out by bytes; any other line by its cells, as before.
TEST(PageLayout, ALineOfCodePage437BytesIsLaidOutAsItsCharacters) {
    const std::string text = "caf\u00e9 cr\u00e8me " + repeat("\u00e0 la fa\u00e7on ", 40) + "\n" +
                             repeat("\u5b57 ", 50) + "\n" + repeat("\u00fcber ", 3) +
                             "\f\u00e9t\u00e9\n";
    for (const page_dress& dress :
         {numbered(), numbered(5, 4), numbered(0, 3, true), headed(6, true), headed(4, false)}) {
        const laid_out streamed = dress_all(text, dress, true);
        const laid_out whole = dress_whole(text, dress);
        EXPECT_GT(streamed.cp437_lines, 0);
        EXPECT_EQ(streamed.lines, whole.lines);
        EXPECT_EQ(streamed.truncated, whole.truncated);
    }
}

TEST(PageLayout, NumberOnTheFirstPaperLineOnlyAndSevenBlanksAfter) {
    const laid_out out = dress_all("\n" + repeat("x", 200000) + "\n", numbered());
    ASSERT_GT(out.lines.size(), 3u);
    EXPECT_EQ(out.lines[0].text, "     1 ");
    EXPECT_EQ(out.lines[1].text, "     2 " + std::string(62, 'x'));
    for (std::size_t i = 2; i != out.lines.size(); ++i)
        ASSERT_EQ(out.lines[i].text.substr(0, 8), "       x") << "paper line " << i;
}

} // namespace
} // namespace fanfoldr
