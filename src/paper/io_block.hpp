// How much the paper run moves in one call to the file system.
#pragma once

#include <cstddef>

namespace fanfoldr {

// Each read of the source and each write of a picture moves up to this many bytes: enough that
// the calls into the system cost little beside the work on the bytes, and little enough that the
// source block and both picture buffers stay in a core's cache. Tests pass smaller blocks to
// meet failures mid-run; the pictures never depend on the size.
inline constexpr std::size_t io_block_size = 256 * 1024;

// The kernel keeps a file's cache in large pages; a write that begins or ends inside one costs
// it a good deal more than one that fills whole pages, so a picture is handed to its file in
// whole multiples of this, from an offset that is one.
inline constexpr std::size_t io_write_unit = 64 * 1024;

// The block sizes of one paper run.
struct io_blocks {
    std::size_t input = io_block_size;
    std::size_t output = io_block_size;
    std::size_t write_unit = io_write_unit;
};

} // namespace fanfoldr
