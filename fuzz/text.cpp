// The text reader on arbitrary bytes, in blocks of every size and in short reads, against a
// plain model of its rules. With T the input up to its first 1A, less its NULs:
// - the lines are T cut at CR LF, LF and a lone CR, with nothing after the last end a line,
//   and a byte-order mark at T's start skipped unless the reading is code page 437;
// - read as code page 437, each line is its bytes with tabs expanded and other controls blank;
// - read automatically, each line is its UTF-8 reading where it is valid UTF-8, else its code
//   page 437 reading; an ASCII line reads the same every way;
// - no line holds a byte below 20 hex or 7F, but tabs where they are kept;
// - line_read_slack bytes after each line can be read, and source_at_end answers the same twice;
// - the only run error is 62, after the last line.
#include "check.hpp"
#include "source_setup.hpp"

#include "base/run_error.hpp"
#include "support/memory_files.hpp"
#include "text/text_reader.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

using namespace fanfoldr;
using fanfoldr::fuzzing::require;

namespace {

volatile unsigned sink = 0;

std::vector<std::string> model_lines(std::string_view input, bool skip_bom) {
    std::string t;
    for (const char c : input.substr(0, input.find('\x1a')))
        if (c != '\0') t += c;
    if (skip_bom && t.starts_with("\xEF\xBB\xBF")) t.erase(0, 3);
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] != '\r' && t[i] != '\n') {
            line += t[i];
            continue;
        }
        if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') ++i;
        lines.push_back(line);
        line.clear();
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

std::string expanded(std::string_view line, int tab_size) {
    std::string out;
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\t' && tab_size > 0)
            out.append(static_cast<std::size_t>(tab_size) - out.size() % tab_size, ' ');
        else if ((byte < 0x20 && byte != '\t') || byte == 0x7F)
            out += ' ';
        else
            out += c;
    }
    return out;
}

// Valid UTF-8 by the table of well-formed byte sequences.
bool valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto at = [&](std::size_t k) {
            return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u;
        };
        const unsigned b = at(0);
        std::size_t length = 1;
        unsigned low = 0x80, high = 0xBF;
        if (b < 0x80) {
            ++i;
            continue;
        }
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            if (b == 0xE0) low = 0xA0;
            if (b == 0xED) high = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            if (b == 0xF0) low = 0x90;
            if (b == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (at(1) < low || at(1) > high) return false;
        for (std::size_t k = 2; k < length; ++k)
            if (at(k) < 0x80 || at(k) > 0xBF) return false;
        i += length;
    }
    return true;
}

std::vector<std::string> read_all(const fuzzing::source_setup& setup, text_options options) {
    testing::memory_files file;
    file.files["/work/s.txt"] = setup.bytes;
    file.read_chunk = setup.chunk;
    const file_system ops = file.seam();
    const file_handle handle = *ops.open("/work/s.txt", open_mode::read, io_step::open_source);
    text_reader reader = open_text(ops, handle, options, setup.block);
    std::vector<std::string> lines;
    for (;;) {
        const bool at_end = source_at_end(reader);
        require(source_at_end(reader) == at_end, "source_at_end answers the same twice");
        if (at_end) break;
        const std::string_view line = read_source_line(reader);
        unsigned after = 0;
        for (std::size_t i = 0; i < line_read_slack; ++i)
            after += static_cast<unsigned char>(line.data()[line.size() + i]);
        sink = after;
        for (const char c : line) {
            const auto byte = static_cast<unsigned char>(c);
            require((byte >= 0x20 && byte != 0x7F) || (byte == '\t' && options.tab_size == 0),
                    "no control in a line");
        }
        lines.emplace_back(line);
    }
    try {
        read_source_line(reader);
        require(false, "a read after the end fails");
    } catch (const run_error& error) {
        require(error.number() == err::input_past_end, "62 after the last line");
    }
    ops.close(handle);
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte sets the tab stops, the rest sets up the file.
    const int tab_size = data[0] % 34;
    const fuzzing::source_setup setup = fuzzing::take_setup(data + 1, size - 1);

    const std::vector<std::string> bytes = model_lines(setup.bytes, false);
    const std::vector<std::string> lines = model_lines(setup.bytes, true);
    const std::vector<std::string> cp437 = read_all(setup, {text_encoding::cp437, tab_size});
    const std::vector<std::string> utf8 = read_all(setup, {text_encoding::utf8, tab_size});
    const std::vector<std::string> automatic =
        read_all(setup, {text_encoding::automatic, tab_size});

    require(cp437.size() == bytes.size(), "code page 437: the model's lines");
    for (std::size_t i = 0; i < bytes.size(); ++i)
        require(cp437[i] == expanded(bytes[i], tab_size), "code page 437: the bytes expanded");
    require(utf8.size() == lines.size() && automatic.size() == lines.size(),
            "UTF-8 and automatic: the model's lines");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const bool ascii = std::all_of(lines[i].begin(), lines[i].end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (ascii) require(utf8[i] == expanded(lines[i], tab_size), "ASCII reads the same");
        require(automatic[i] == (valid_utf8(lines[i]) ? utf8[i] : expanded(lines[i], tab_size)),
                "automatic: UTF-8 where valid, else code page 437");
    }
    return 0;
}
