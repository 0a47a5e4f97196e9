// The source read as lines: CR ends a line and takes one LF with it, a lone LF is text, NUL
// vanishes, and the first 1A ends the data.
#pragma once

#include "paper/io_block.hpp"
#include "paper/read_block.hpp"
#include "system/files.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace fanfoldr {

inline constexpr std::size_t max_line_bytes = 32767;

struct source_reader {
    // Its porch holds the start of a line that runs on into the next block.
    read_block block;
};

// Makes the block, before any file is opened. Throws "Out of memory".
void make_source_block(source_reader& source, std::size_t block_size = io_block_size);
// From now on the reader reads this open file, which the reader closes.
void attach_source(source_reader& source, const file_system& files, file_handle file);
// The next line, as a view into the reader that lasts until the next call on it, with
// line_read_slack readable bytes after it. Throws "Input past end of file" when no data is left.
std::string_view read_source_line(source_reader& source);
bool source_at_end(source_reader& source);
void close_source(source_reader& source);
void close_source_quietly(source_reader& source) noexcept;

// The reader's common case is inline, so the paper loop takes a plain line without a call.

// Any line: across blocks, with NULs, LF runs and 1A.
std::string_view read_source_line_slow_path(source_reader& source);
bool source_at_end_slow_path(source_reader& source);

inline std::string_view read_source_line(source_reader& source) {
    using namespace source_bytes;
    read_block& in = source.block;
    // Most lines are plain text ended by a CR, with the byte after it still in the block: the
    // line is handed out where it lies.
    if (in.more_data && in.position < in.count) {
        unsigned char* start = in.data + in.position;
        const unsigned char* stop = find_stop(start);
        const auto size = static_cast<std::size_t>(stop - start);
        const std::size_t next = in.position + size + 1;
        if (*stop == CR && next < in.count && size <= max_line_bytes) {
            in.position = next + (in.data[next] == LF ? 1 : 0);
            return {reinterpret_cast<const char*>(start), size};
        }
    }
    return read_source_line_slow_path(source);
}

inline bool source_at_end(source_reader& source) {
    const read_block& in = source.block;
    if (in.more_data && in.position < in.count && in.data[in.position] != source_bytes::EOF_MARK)
        return false;
    return source_at_end_slow_path(source);
}

} // namespace fanfoldr
