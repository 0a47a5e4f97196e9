#include "options/picture_names.hpp"

#include "base/ascii.hpp"

#include <algorithm>

namespace fanfoldr {

namespace {

bool is_lower(char c) {
    return c >= 'a' && c <= 'z';
}
bool is_upper(char c) {
    return c >= 'A' && c <= 'Z';
}

// A .txt name in capitals keeps its replacement in capitals: NOTES.TXT gives NOTES.ANS.
std::string extension(std::string_view replaced, std::string_view lower) {
    // Digits count as neither case, and an empty extension has no capital, so README gives
    // README.ans.
    const bool upper =
        std::ranges::any_of(replaced, is_upper) && std::ranges::none_of(replaced, is_lower);
    std::string text(lower);
    if (upper) std::ranges::transform(text, text.begin(), ascii_upper);
    return "." + text;
}

} // namespace

picture_names pictures_of(std::string_view file, const std::optional<std::string>& output_dir,
                          std::string_view separators) {
    const std::size_t name_at = file.find_last_of(separators) + 1; // npos + 1 is 0
    std::string_view name = file.substr(name_at);
    std::string_view replaced;
    // Only a text file's own extension gives way; any other is part of the name, so that foo.c
    // and foo.h, or LGPL-2 and LGPL-2.1, never share pictures. A leading dot begins a name
    // (".txt"), not an extension.
    if (const std::size_t dot = name.rfind('.');
        dot != std::string_view::npos && dot > 0 &&
        same_name_ignoring_case(name.substr(dot + 1), "txt")) {
        replaced = name.substr(dot + 1);
        name = name.substr(0, dot);
    }
    std::string stem;
    if (output_dir) {
        stem = *output_dir;
        if (separators.find(stem.back()) == std::string_view::npos) stem += separators.front();
    } else {
        stem = std::string(file.substr(0, name_at));
    }
    stem += name;
    return {stem + extension(replaced, "ans"), stem + extension(replaced, "asc"),
            stem + extension(replaced, "html"), stem + extension(replaced, "png"),
            stem + extension(replaced, "pdf")};
}

std::string page_image_name(std::string_view png, std::int64_t page, std::int64_t pages) {
    if (pages <= 1) return std::string(png);
    constexpr std::size_t extension_size = 4; // ".png", in the case the names rule chose
    const std::size_t stem = png.size() - std::min(png.size(), extension_size);
    std::string number = std::to_string(page);
    const std::string count = std::to_string(pages);
    if (number.size() < count.size()) number.insert(0, count.size() - number.size(), '0');
    return std::string(png.substr(0, stem)) + "-" + number + std::string(png.substr(stem));
}

} // namespace fanfoldr
