// Writes the two pictures: prologue and top edges, one paper line per source line, bottom edges.
#pragma once

#include "paper/furniture.hpp"
#include "paper/output_file.hpp"
#include "paper/reader.hpp"

#include <cstdint>
#include <string_view>

namespace fanfoldr {

// The three channels of a run: 1 the source, 2 the colour picture, 3 the plain picture.
struct paper_files {
    source_reader source;
    output_file ans;
    output_file asc;
};

// The paper run. Gives the count of lines with text beyond the column; the files stay open.
std::int64_t write_paper(paper_files& files, std::int16_t start_column);

void write_paper_line(paper_files& files, std::int64_t line_number, std::string_view left,
                      std::string_view middle, std::string_view right);

// Whether a line of this length loses text off the right edge of the column. The difference is
// taken in 16 bits, as the column arithmetic always was.
constexpr bool is_truncated(std::size_t length, std::int16_t start_column) {
    const auto difference =
        static_cast<std::int16_t>(static_cast<std::int32_t>(length) - start_column);
    return difference > TEXT_WIDTH - 1;
}

// Closes whatever is still open after a failure, keeping every byte handed over so far.
void close_paper_quietly(paper_files& files) noexcept;

} // namespace fanfoldr
