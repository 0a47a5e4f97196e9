/*
 * Moves text between the UTF-16 of the system's calls and the UTF-8 of the program's own strings,
 * and uses that for command line words and error messages. Both directions go through a code
 * point: one function decodes, and a small helper appends the encoded result. Unpaired surrogates
 * and stray bytes are carried on instead of raising an error. A message is decoded to UTF-16
 * first, then goes to a console as it is or to a redirected handle in a code page.
 */
#include "system/windows/wide_names.hpp"

#include <windows.h>

#include <shellapi.h>

#include <cstdint>

#include "system/windows/full_write.hpp"

namespace fanfoldr {

namespace {

// Shifts bind tighter than the or, so the lead byte takes the top bits and each later byte six
// more: E9 gives C3 A9.
void put_utf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void put_utf16(std::wstring& out, std::uint32_t c) {
    if (c < 0x10000) {
        out += static_cast<wchar_t>(c);
    } else {
        // The offset leaves 20 bits, ten for each half: 1F600 becomes F600, then D83D and DE00.
        c -= 0x10000;
        out += static_cast<wchar_t>(0xD800 | c >> 10);
        out += static_cast<wchar_t>(0xDC00 | (c & 0x3FF));
    }
}

} // namespace

std::string utf8_from_utf16(std::wstring_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t c = static_cast<std::uint16_t>(text[i]);
        // A high surrogate counts as half of a pair only if a low one follows. Alone, it is
        // encoded as three bytes, which utf16_from_utf8 turns back into the same unit.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
            const std::uint32_t low = static_cast<std::uint16_t>(text[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // D83D DE00 gives 10000 + F400 + 200 = 1F600.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        put_utf8(out, c);
    }
    return out;
}

std::wstring utf16_from_utf8(std::string_view bytes) {
    std::wstring out;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<std::uint8_t>(bytes[i]);
        // Length 0 marks 80 to BF, continuation bytes that cannot start a character.
        const int length = lead < 0x80    ? 1
                           : lead >= 0xF0 ? 4
                           : lead >= 0xE0 ? 3
                           : lead >= 0xC0 ? 2
                                          : 0;
        std::uint32_t c = length == 1   ? lead
                          : length == 2 ? lead & 0x1F
                          : length == 3 ? lead & 0x0F
                                        : lead & 0x07;
        // The length is checked before the loop reads ahead, so a sequence cut off by the end of
        // the input counts as broken.
        bool whole = length > 0 && i + static_cast<std::size_t>(length) <= bytes.size();
        for (int k = 1; whole && k < length; ++k) {
            const auto next = static_cast<std::uint8_t>(bytes[i + static_cast<std::size_t>(k)]);
            whole = (next & 0xC0) == 0x80;
            c = c << 6 | (next & 0x3F);
        }
        if (!whole) {
            // Not from a name: each stray byte stands for itself.
            out += static_cast<wchar_t>(lead);
            // Only the lead is consumed, so the bytes after it are read afresh: C3 41 gives
            // U+00C3, then "A".
            ++i;
            continue;
        }
        put_utf16(out, c);
        i += static_cast<std::size_t>(length);
    }
    return out;
}

std::string text_in_code_page(std::string_view line, unsigned code_page) {
    std::wstring text;
    for (const wchar_t c : utf16_from_utf8(line)) {
        // A bare line feed gets a carriage return; one that already has it is left alone, so CR LF
        // is not doubled.
        if (c == L'\n' && (text.empty() || text.back() != L'\r')) text += L'\r';
        text += c;
    }
    if (text.empty()) return {};
    // No look-alike of a character that the code page lacks: best fit would turn some into a
    // quote or a backslash.
    const DWORD flags = code_page == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    // The first call only measures. With an explicit length no terminator is counted or written.
    const int size = WideCharToMultiByte(
        code_page, flags, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    // If the conversion is refused, the message goes out in its original bytes instead of being
    // lost.
    if (size <= 0) return std::string(line);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(code_page, flags, text.data(), static_cast<int>(text.size()), out.data(),
                        size, nullptr, nullptr);
    return out;
}

void write_stderr_line(std::string_view line) noexcept {
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (err == nullptr || err == INVALID_HANDLE_VALUE) return;
    DWORD mode = 0;
    // The mode itself is not used: the call fails for a handle that is not a console, which tells
    // the two cases apart.
    if (!GetConsoleMode(err, &mode)) {
        // Redirected: in the console's output code page, as type and more show a file, or
        // without a console the system's code page for narrow text.
        try {
            const UINT console_page = GetConsoleOutputCP();
            // GetConsoleOutputCP gives 0 when the process has no console.
            const std::string text =
                text_in_code_page(line, console_page ? console_page : GetACP());
            full_write(err, text.data(), text.size());
        } catch (...) {
            // Out of memory for a message: it has nowhere to go.
        }
        return;
    }
    // A console shows the names in their own characters.
    try {
        const std::wstring text = utf16_from_utf8(line);
        DWORD written = 0;
        WriteConsoleW(err, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    } catch (...) {
        // Out of memory for a message: it has nowhere to go.
    }
}

// Cuts the dots and blanks at the end of the last part: "a\b.txt. " becomes "a\b.txt". A last part
// of nothing else, as in "a\..", leaves the path whole, since the cut would change which directory
// it means.
std::string name_windows_opens(std::string_view path) {
    const std::size_t part = path.find_last_of("\\/:") + 1; // npos + 1 is 0
    const std::size_t kept = path.find_last_not_of(". ");
    if (kept == std::string_view::npos || kept < part) return std::string(path);
    return std::string(path.substr(0, kept + 1));
}

std::vector<std::string> command_arguments(const wchar_t* command_line) {
    std::vector<std::string> args;
    int count = 0;
    wchar_t** words = CommandLineToArgvW(command_line, &count);
    if (words == nullptr) return args;
    // Word 0 is the program's name and is left out.
    for (int i = 1; i < count; ++i) args.push_back(utf8_from_utf16(words[i]));
    // The words and their pointers share one block, so a single LocalFree releases them, after the
    // last has been copied.
    LocalFree(words);
    return args;
}

} // namespace fanfoldr
