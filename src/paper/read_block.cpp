#include "paper/read_block.hpp"

#include "base/run_error.hpp"

#include <cstdint>
#include <cstring>
#include <new>

namespace fanfoldr {

namespace {

// The bytes read start at a 64-byte boundary: the kernel copies into an aligned buffer several
// times faster than into one that malloc's header has shifted.
constexpr std::size_t data_alignment = 64;

} // namespace

void make_read_block(read_block& block, std::size_t block_size, std::size_t porch) {
    porch = (porch + data_alignment - 1) / data_alignment * data_alignment;
    block.room = std::max<std::size_t>(block_size, 1);
    try {
        block.memory_size = data_alignment + porch + block.room + read_tail_bytes;
        block.memory = std::make_unique_for_overwrite<unsigned char[]>(block.memory_size);
    } catch (const std::bad_alloc&) {
        raise_run_error(err::out_of_memory);
    }
    const auto address = reinterpret_cast<std::uintptr_t>(block.memory.get() + porch);
    block.data = block.memory.get() + porch + (-address & (data_alignment - 1));
    block.count = block.position = 0;
    block.more_data = false;
}

void attach_file(read_block& block, const file_system& files, file_handle file) {
    block.files = &files;
    block.file = file;
    block.count = block.position = 0;
    block.more_data = true;
}

bool refill(read_block& block) {
    if (!block.more_data) return false;
    const std::size_t n =
        block.files->read(block.file, reinterpret_cast<char*>(block.data), block.room);
    if (n == 0) {
        block.more_data = false;
        return false;
    }
    block.count = n;
    block.position = 0;
    // The NUL that stops every scan, and zeros where a scan or a caller may read on past it.
    std::memset(block.data + n, source_bytes::NUL, read_tail_bytes);
    return true;
}

bool data_ends_here(read_block& block) {
    if (!block.more_data || !byte_ready(block)) return true;
    if (block.data[block.position] != source_bytes::EOF_MARK) return false;
    block.more_data = false;
    return true;
}

} // namespace fanfoldr
