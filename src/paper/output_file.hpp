// A picture being written: a large buffer in front of one open file.
#pragma once

#include "paper/io_block.hpp"
#include "system/files.hpp"

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace fanfoldr {

// A caller that claims room may write this many bytes past it: they are never handed to the file,
// and the next claim or write covers them.
inline constexpr std::size_t claim_scratch_bytes = 16;

struct output_file {
    const file_system* files = nullptr;
    file_handle file = no_file;
    // Left uninitialised: a page of it costs nothing until a picture gets that far. Holds
    // capacity bytes, a whole number of write units, and the scratch after them. A full buffer
    // is handed to the file whole.
    std::unique_ptr<char[]> buffer;
    std::size_t capacity = 0;
    std::size_t used = 0;
    // When set, every byte handed to the file goes here as well.
    std::string* copy = nullptr;
    // Whether a write or the close of the file has failed, so that the run can say which
    // picture it was.
    bool failed = false;
    // Whether nothing reads the picture (one that --stdout leaves unwritten): it has no room, so
    // every write takes the slow path, which drops it, and a line that would be built in its
    // buffer is not built at all.
    bool discarded = false;
};

// Makes the buffer, before any file is opened: buffer_size rounded up to whole write units.
void make_output_buffer(output_file& out, std::size_t buffer_size = io_block_size,
                        std::size_t write_unit = io_write_unit);
// From now on the buffer goes to this open file, which the output closes.
void attach_output(output_file& out, const file_system& files, file_handle file);
// From now on nothing reads the picture: it keeps no byte, and its lines are not made.
void discard_output(output_file& out);

void write_bytes(output_file& out, std::string_view bytes);
// Hands every buffered byte to the file, which stays open.
void flush_output(output_file& out);
// Flushes and closes; throws the run error of a failed write or close.
void close_output(output_file& out);
// On the way out after a failure: hands over what is buffered and closes, ignoring errors.
void close_output_quietly(output_file& out) noexcept;

// The rare path of write_bytes, when the buffer has no room left.
void write_slow(output_file& out, std::string_view bytes);

inline void write_bytes(output_file& out, std::string_view bytes) {
    if (bytes.size() <= out.capacity - out.used) {
        // An empty view may point nowhere, which memcpy may not be given.
        if (bytes.empty()) return;
        std::memcpy(out.buffer.get() + out.used, bytes.data(), bytes.size());
        out.used += bytes.size();
    } else {
        write_slow(out, bytes);
    }
}

// Room for size more bytes at the end of the buffer, counted as written, so a caller can build
// them in place, with claim_scratch_bytes more after them to spare; null when they do not fit.
inline char* claim_room(output_file& out, std::size_t size) {
    if (size > out.capacity - out.used) return nullptr;
    char* room = out.buffer.get() + out.used;
    out.used += size;
    return room;
}

// Hands back the last unused bytes of a claim that took more room than it needed.
inline void give_back_room(output_file& out, std::size_t unused) {
    out.used -= unused;
}

} // namespace fanfoldr
