// The command tail's conversion: the probe of the stem's source, then its picture set.
#pragma once

#include "driver/picture_set.hpp"
#include "paper/io_block.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace fanfoldr {

// The names of a run's files as they are shown, built from the stem.
struct run_names {
    std::string source;
    std::string ans;
    std::string asc;
};

// Shows the names once the source is found, and gives the start column.
using source_found = std::function<std::int16_t(const run_names& names)>;

// Probes the stem's source: without one to convert, nothing is opened and the result is empty.
// Else `found` runs, the source and both pictures are opened in place (open_in_place), the paper
// is written and all three files are closed; the result is the count of lines cut. After a
// failure, what is still open stays in `files`, for the run's ending to close once the report
// is out.
std::optional<std::int64_t> convert_files(picture_set& files, const std::string& stem,
                                          const io_blocks& blocks, const source_found& found);

} // namespace fanfoldr
