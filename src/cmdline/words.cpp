// Provisional: replaced by the full command-line reader.
#include "cmdline/words.hpp"

#include "driver/run_error.hpp"

#include <string>

namespace fanfoldr {

std::string join_arguments(int argc, const char* const* argv) {
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) tail += ' ';
        tail += argv[i];
    }
    if (tail.size() > max_tail_bytes) tail.resize(max_tail_bytes);
    return tail;
}

std::string read_command_tail(std::string_view raw) {
    std::string tail;
    std::size_t i = 0;
    while (i < raw.size() && raw[i] == ' ') ++i;
    for (; i < raw.size() && raw[i] != '\r' && raw[i] != '\0'; ++i) {
        char c = raw[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        tail += c;
    }
    return tail;
}

void take_word(std::string& text, std::string& word) {
    const auto start = text.find_first_not_of(' ');
    if (start == std::string::npos) {
        word.clear();
        return;
    }
    const auto blank = text.find(' ');
    if (blank == std::string::npos) {
        word = text;
        text.clear();
        return;
    }
    word = text.substr(0, blank);
    const auto rest = text.find_first_not_of(' ', blank);
    text = rest == std::string::npos ? std::string() : text.substr(rest);
}

void split_words(std::string& text, std::span<std::string> words, std::int16_t limit,
                 std::int16_t& count) {
    count = 0;
    while (!text.empty() && count < limit && static_cast<std::size_t>(count) < words.size()) {
        ++count;
        take_word(text, words[static_cast<std::size_t>(count - 1)]);
    }
}

std::int16_t column_value(std::string_view word) {
    return static_cast<std::int16_t>(std::stoi(std::string(word)));
}

} // namespace fanfoldr
