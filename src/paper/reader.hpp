// The source read as lines: CR ends a line and takes one LF with it, a lone LF is text, NUL
// vanishes, and the first 1A ends the data.
#pragma once

#include "system/linux/file_ops.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace fanfoldr {

inline constexpr std::size_t max_line_bytes = 32767;

struct source_reader {
    const file_ops* files = nullptr;
    int fd = -1;
    std::vector<unsigned char> block;
    std::size_t count = 0;    // bytes the last read delivered
    std::size_t position = 0; // next byte to hand out
    bool more_data = false;
    // Which file this is, so no output can be opened onto it.
    dev_t device = 0;
    ino_t inode = 0;
};

void open_source(source_reader& source, const file_ops& files, const std::string& path);
// Replaces line with the next line. Throws "Input past end of file" when no data is left.
void read_source_line(source_reader& source, std::string& line);
bool source_at_end(source_reader& source);
void close_source(source_reader& source);
void close_source_quietly(source_reader& source) noexcept;

} // namespace fanfoldr
