// The text reader on arbitrary bytes, in blocks of every size and in short reads, against a
// plain model of its rules. With T the input less the 1A bytes after its last byte that is no
// 1A, CR, LF or NUL, and less its NULs:
// - the lines are T cut at CR LF, LF and a lone CR, with nothing after the last end a line,
//   and a byte-order mark at T's start skipped unless the reading is code page 437;
// - read as code page 437, each line is its bytes with terminal escapes removed, overstrikes
//   resolved, tabs expanded and other controls blank;
// - read automatically, each line is its UTF-8 reading where each part of it between its
//   escapes is valid UTF-8, else its code page 437 reading; an ASCII line reads the same every
//   way;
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
    const std::size_t last_text = input.find_last_not_of(std::string_view("\x1a\r\n\0", 4));
    std::string t;
    for (std::size_t i = 0; i < input.size(); ++i)
        if (input[i] != '\0' &&
            (input[i] != '\x1a' || (last_text != std::string_view::npos && i < last_text)))
            t += input[i];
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

// The bytes of the escape sequence at i, an ESC; 0 when none begins there.
std::size_t escape_at(std::string_view line, std::size_t i) {
    const auto at = [&](std::size_t k) {
        return i + k < line.size() ? static_cast<unsigned char>(line[i + k]) : 0u;
    };
    const unsigned kind = at(1);
    if (kind == '[') {
        std::size_t k = 2;
        while (i + k < line.size() && at(k) >= 0x30 && at(k) <= 0x3F) ++k;
        while (i + k < line.size() && at(k) >= 0x20 && at(k) <= 0x2F) ++k;
        return i + k < line.size() && at(k) >= 0x40 && at(k) <= 0x7E ? k + 1 : 0;
    }
    if (i + 1 < line.size() &&
        std::string_view("]PX^_").find(static_cast<char>(kind)) != std::string_view::npos) {
        for (std::size_t k = 2;; ++k) {
            if (i + k >= line.size()) return k;
            if (at(k) == 0x07) return k + 1;
            if (at(k) == 0x1B && at(k + 1) == '\\') return k + 2;
        }
    }
    return i + 1 < line.size() && kind >= 0x40 && kind <= 0x5F ? 2 : 0;
}

// The parts of the line between its escape sequences.
std::vector<std::string> outside_escapes(std::string_view line) {
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        const std::size_t length = line[i] == '\x1b' ? escape_at(line, i) : 0;
        if (length != 0) {
            i += length - 1;
            parts.emplace_back();
        } else {
            parts.back() += line[i];
        }
    }
    return parts;
}

std::string expanded(std::string_view line, int tab_size) {
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        const auto byte = static_cast<unsigned char>(c);
        const auto next = i + 1 < line.size() ? static_cast<unsigned char>(line[i + 1]) : 0u;
        if (byte == 0x1B && escape_at(line, i) != 0) {
            i += escape_at(line, i) - 1;
        } else if (byte == '\b') {
            // x BS _ is x; x BS y is y; a BS first, or before a control, goes.
            if (!out.empty() && next == '_')
                ++i;
            else if (!out.empty() && next >= 0x20 && next != 0x7F)
                out.pop_back();
        } else if (byte == '\t' && tab_size > 0) {
            out.append(static_cast<std::size_t>(tab_size) - out.size() % tab_size, ' ');
        } else if ((byte < 0x20 && byte != '\t') || byte == 0x7F) {
            out += ' ';
        } else {
            out += c;
        }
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
    // Beyond the run of end marks and line ends that the reader holds back, its 1A bytes are
    // text: a case for the tests, not for this model.
    if (setup.bytes.size() > 64 * 1024) return 0;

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
        const std::vector<std::string> parts = outside_escapes(lines[i]);
        const bool valid = std::all_of(parts.begin(), parts.end(),
                                       [](const std::string& part) { return valid_utf8(part); });
        require(automatic[i] == (valid ? utf8[i] : expanded(lines[i], tab_size)),
                "automatic: UTF-8 where valid, else code page 437");
    }
    return 0;
}
