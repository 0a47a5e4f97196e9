/*
 * Turns one stem into its two pictures, handing the path that the probe judged straight to the
 * opening. The start column is asked for before anything is opened, so an exception from `found`
 * leaves `files` as it came.
 */
#include "driver/run_files.hpp"

#include "driver/picture_set.hpp"
#include "names/probe.hpp"

namespace fanfoldr {

std::optional<std::int64_t> convert_files(picture_set& files, const std::string& stem,
                                          const io_blocks& blocks, const source_found& found) {
    const run_names names{stem + ".TXT", stem + ".ANS", stem + ".ASC"};
    const std::optional<std::string> source_path = find_source(files.files, names.source);
    if (!source_path) return std::nullopt;
    const std::int16_t start_column = found(names);

    open_in_place(files, *source_path, names.ans, names.asc, blocks);
    const std::int64_t truncated_count = write_paper(files.paper, start_column);
    close_pictures(files);
    return truncated_count;
}

} // namespace fanfoldr
