#include "paper/reader.hpp"

#include "base/run_error.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace fanfoldr {

namespace {

constexpr unsigned char CR = 0x0D;
constexpr unsigned char LF = 0x0A;
constexpr unsigned char NUL = 0x00;
constexpr unsigned char EOF_MARK = 0x1A;
constexpr int end_of_data = -1;

// A NUL is kept after the bytes read, so strcspn stops at all four bytes that end a run of plain
// text, and at the end of the data.
constexpr const char* run_stops = "\r\n\x1a";

// The bytes read start at the first 64-byte boundary in the block: the kernel copies into an
// aligned buffer several times faster than into one that malloc's header has shifted.
constexpr std::size_t data_alignment = 64;

unsigned char* block_data(source_reader& source) {
    const auto address = reinterpret_cast<std::uintptr_t>(source.block.data());
    return source.block.data() + (-address & (data_alignment - 1));
}

std::size_t block_room(const source_reader& source) {
    return source.block.size() - data_alignment;
}

bool refill(source_reader& source) {
    const std::size_t n = source.files->read(
        source.file, reinterpret_cast<char*>(block_data(source)), block_room(source));
    if (n == 0) {
        source.more_data = false;
        return false;
    }
    source.count = n;
    source.position = 0;
    block_data(source)[source.count] = NUL;
    return true;
}

int take_byte(source_reader& source) {
    if (!source.more_data) return end_of_data;
    if (source.position == source.count && !refill(source)) return end_of_data;
    const unsigned char byte = block_data(source)[source.position++];
    if (byte == EOF_MARK) {
        --source.position;
        source.more_data = false;
        return end_of_data;
    }
    return byte;
}

void put_back(source_reader& source) {
    --source.position;
}

void append(std::string& line, const unsigned char* bytes, std::size_t size) {
    if (size > max_line_bytes - line.size()) raise_run_error(err::illegal_function_call);
    try {
        line.append(reinterpret_cast<const char*>(bytes), size);
    } catch (const std::bad_alloc&) {
        raise_run_error(err::out_of_string_space);
    }
}

void append(std::string& line, unsigned char byte) {
    append(line, &byte, 1);
}

// Takes the plain bytes from the buffer position on, as many as the buffer holds at once.
void take_plain_run(source_reader& source, std::string& line) {
    if (!source.more_data || source.position >= source.count) return;
    const unsigned char* start = block_data(source) + source.position;
    const std::size_t size = std::strcspn(reinterpret_cast<const char*>(start), run_stops);
    if (size == 0) return;
    append(line, start, size);
    source.position += size;
}

} // namespace

void open_source(source_reader& source, const file_system& files, const std::string& path,
                 std::size_t block_size) {
    source.files = &files;
    try {
        // Room for the alignment and the NUL after the data.
        source.block.assign(std::max<std::size_t>(block_size, 1) + data_alignment, 0);
    } catch (const std::bad_alloc&) {
        raise_run_error(err::out_of_memory);
    }
    source.count = source.position = 0;
    const std::optional<file_handle> file = files.open(path, open_mode::read, io_step::open_source);
    if (!file) raise_run_error(err::file_not_found);
    source.file = *file;
    const file_info info = files.info(source.file, io_step::open_source);
    // Whatever took the probed file's place since: a device or FIFO could hang the run.
    if (info.kind != file_kind::regular) raise_run_error(err::path_file_access_error);
    source.identity = info.identity;
    source.more_data = true;
}

void read_source_line(source_reader& source, std::string& line) {
    // Most lines are plain text ended by CR LF, all within the buffer: taken in one step.
    if (source.more_data && source.position < source.count) {
        const unsigned char* start = block_data(source) + source.position;
        const std::size_t size = std::strcspn(reinterpret_cast<const char*>(start), run_stops);
        if (source.count - source.position - size >= 2 && start[size] == CR &&
            start[size + 1] == LF) {
            if (size > max_line_bytes) raise_run_error(err::illegal_function_call);
            try {
                line.assign(reinterpret_cast<const char*>(start), size);
            } catch (const std::bad_alloc&) {
                raise_run_error(err::out_of_string_space);
            }
            source.position += size + 2;
            return;
        }
    }
    int byte = take_byte(source);
    if (byte == end_of_data) raise_run_error(err::input_past_end);
    line.clear();
    for (;;) {
        if (byte == CR) {
            const int next = take_byte(source);
            if (next != LF && next != end_of_data) put_back(source);
            return;
        }
        if (byte == LF) {
            // A run of LFs is text, and so is the one byte after it, even a CR.
            do {
                append(line, LF);
                byte = take_byte(source);
                if (byte == end_of_data) return;
            } while (byte == LF);
            if (byte != NUL) append(line, static_cast<unsigned char>(byte));
        } else if (byte != NUL) {
            append(line, static_cast<unsigned char>(byte));
        }
        take_plain_run(source, line);
        byte = take_byte(source);
        if (byte == end_of_data) return;
    }
}

bool source_at_end(source_reader& source) {
    if (take_byte(source) == end_of_data) return true;
    put_back(source);
    return false;
}

void close_source(source_reader& source) {
    if (source.file == no_file) return;
    const file_handle file = source.file;
    source.file = no_file;
    source.files->close(file);
}

void close_source_quietly(source_reader& source) noexcept {
    if (source.file != no_file) close_quietly(*source.files, source.file);
    source.file = no_file;
}

} // namespace fanfoldr
