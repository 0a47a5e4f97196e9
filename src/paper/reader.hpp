// The source read as lines: CR ends a line and takes one LF with it, a lone LF is text, NUL
// vanishes, and the first 1A ends the data.
#pragma once

#include "paper/io_block.hpp"
#include "system/files.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace fanfoldr {

inline constexpr std::size_t max_line_bytes = 32767;

struct source_reader {
    const file_system* files = nullptr;
    file_handle file = no_file;
    std::vector<unsigned char> block;
    std::size_t count = 0;    // bytes the last read delivered
    std::size_t position = 0; // next byte to hand out
    bool more_data = false;
    // Which file this is, so no output can be opened onto it.
    file_identity identity;
};

void open_source(source_reader& source, const file_system& files, const std::string& path,
                 std::size_t block_size = io_block_size);
// Replaces line with the next line. Throws "Input past end of file" when no data is left.
void read_source_line(source_reader& source, std::string& line);
bool source_at_end(source_reader& source);
void close_source(source_reader& source);
void close_source_quietly(source_reader& source) noexcept;

} // namespace fanfoldr
