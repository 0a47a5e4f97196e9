// The source line reader on arbitrary bytes, read in blocks of every size and in short reads.
//
// With S the input up to its first 1A byte (all of it when there is none):
// - a line never holds a NUL and never exceeds 32,767 bytes;
// - each read consumes the next slice of S: the line's bytes with any NULs among them, then the
//   line end the rules took, which is CR LF, a CR whose next byte is not LF, or nothing when
//   the slice reaches the end of S; so the slices follow one another and, once the reader is at
//   its end, together make S exactly: re-joining the lines with their line ends gives S less its
//   NULs, and no byte at or after the 1A is ever consumed;
// - line_read_slack bytes after each line can be read;
// - source_at_end consumes nothing, gives the same answer when asked twice, and is true exactly
//   when all of S has been consumed;
// - the only run errors are 62 on a first read with S empty and 5 for a line that would grow
//   past 32,767 bytes.
#include "check.hpp"
#include "source_setup.hpp"

#include "base/run_error.hpp"
#include "paper/reader.hpp"
#include "support/memory_files.hpp"
#include "support/source_file.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

using namespace fanfoldr;
using fanfoldr::fuzzing::require;

namespace {

using fanfoldr::testing::open_source;

volatile unsigned sink = 0;

// Without NULs; the common case, no NUL at all, copies nothing.
std::string_view without_nuls(std::string_view bytes, std::string& store) {
    if (std::memchr(bytes.data(), 0, bytes.size()) == nullptr) return bytes;
    store.clear();
    std::remove_copy(bytes.begin(), bytes.end(), std::back_inserter(store), '\0');
    return store;
}

// The length of the line starting at `at`, by the rules read plainly: a CR ends it unless an LF
// came right before; NULs do not count.
std::size_t line_length(std::string_view s, std::size_t at) {
    std::size_t length = 0;
    bool after_lf = false;
    for (std::size_t i = at; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '\r' && !after_lf) break;
        after_lf = c == '\n';
        length += c != '\0' ? 1 : 0;
    }
    return length;
}

bool ends_with(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::source_setup setup = fuzzing::take_setup(data, size);
    testing::memory_files file;
    std::string& bytes = file.files["/work/SOURCE.TXT"];
    bytes = std::move(setup.bytes);
    file.read_chunk = setup.chunk;
    const file_system ops = file.seam();
    const std::string_view all = bytes;
    const std::string_view s = all.substr(0, all.find('\x1a'));

    source_reader source;
    open_source(source, ops, "/work/SOURCE.TXT", setup.block);
    const auto consumed = [&] {
        return file.delivered - (source.block.count - source.block.position);
    };

    std::string store;
    std::size_t at = 0;
    bool first = true;
    try {
        for (;;) {
            const std::string_view line = read_source_line(source);
            // Bytes after the line may be read; the sanitizer checks that they can be.
            unsigned after = 0;
            for (std::size_t i = 0; i < line_read_slack; ++i)
                after += static_cast<unsigned char>(line.data()[line.size() + i]);
            sink = after;
            first = false;
            const std::size_t end = consumed();
            require(end > at && end <= s.size(), "a read consumes bytes of S only");
            require(line.size() <= max_line_bytes, "no line longer than 32,767 bytes");
            require(std::memchr(line.data(), 0, line.size()) == nullptr, "no line holds a NUL");
            const std::string_view slice = s.substr(at, end - at);
            const std::string_view kept = without_nuls(slice, store);
            require(kept.substr(0, line.size()) == line, "the line is its slice less NULs");
            const std::string_view line_end = kept.substr(std::min(line.size(), kept.size()));
            if (line_end == "\r\n") {
                require(ends_with(slice, "\r\n"), "CR LF taken together");
            } else if (line_end == "\r") {
                require(ends_with(slice, "\r"), "a CR ends the slice");
                require(end == s.size() || s[end] != '\n', "an LF after a CR goes with it");
            } else {
                require(line_end.empty() && end == s.size(), "no line end only at the end of S");
            }
            at = end;

            const bool at_end = source_at_end(source);
            require(consumed() == at, "source_at_end consumes nothing");
            require(source_at_end(source) == at_end, "source_at_end answers the same twice");
            require(at_end == (at == s.size()), "at the end exactly when S is used up");
            if (at_end) break;
        }
    } catch (const run_error& error) {
        if (error.number() == err::input_past_end) {
            require(first && s.empty(), "62 only on a first read of an empty S");
        } else {
            require(error.number() == err::illegal_function_call, "only 62 and 5 are raised");
            require(line_length(s, at) > max_line_bytes, "5 only for a line past 32,767 bytes");
        }
    }
    close_source(source);
    return 0;
}
