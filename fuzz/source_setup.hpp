// How a fuzz input sets up a source file: the block size and short reads the fuzzer picks, so
// block boundaries fall everywhere.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

namespace fanfoldr::fuzzing {

// The first input byte sets up the file: the block size (bits 0-2), short reads (bit 3, of 1 to
// 4 bytes by bits 6-7), and whether the rest is stretched to about the longest line the reader
// takes (bits 4-6 all set).
struct source_setup {
    std::size_t block = 512;
    std::size_t chunk = 0;
    std::string bytes;
};

inline source_setup take_setup(const std::uint8_t* data, std::size_t size) {
    source_setup setup;
    if (size == 0) return setup;
    constexpr std::size_t blocks[] = {1, 2, 3, 7, 16, 511, 512, 65536};
    setup.block = blocks[data[0] & 7];
    setup.chunk = data[0] & 8 ? 1 + (data[0] >> 6) : 0;
    setup.bytes.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    // A long input is the rest cut in two around a run of plain bytes that brings the line near
    // the most a line may hold; its second byte moves it across that edge.
    if ((data[0] & 0x70) == 0x70 && setup.bytes.size() >= 2) {
        const std::size_t run = 32767 - 128 + static_cast<unsigned char>(setup.bytes[0]);
        const std::string rest = setup.bytes.substr(1);
        const std::size_t half = rest.size() / 2;
        setup.bytes = rest.substr(0, half) + std::string(run, 'x') + rest.substr(half);
        setup.block = std::max<std::size_t>(setup.block, 511);
        setup.chunk = 0;
    }
    return setup;
}

} // namespace fanfoldr::fuzzing
