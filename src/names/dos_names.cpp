#include "names/dos_names.hpp"

#include "base/run_error.hpp"
#include "system/linux/errno_map.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <vector>

namespace fanfoldr {

namespace {

constexpr std::size_t max_full_path = 129;
constexpr std::size_t max_base = 8;
constexpr std::size_t max_extension = 3;

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

bool is_excluded(char c) {
    constexpr std::string_view excluded = "\"+,:;<=>[]|*?";
    return static_cast<unsigned char>(c) < 0x20 || excluded.find(c) != std::string_view::npos;
}

char ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// A device name is not a file; the program reads and writes files only.
bool is_device_name(std::string_view name) {
    constexpr std::array<std::string_view, 9> devices = {"KYBD", "SCRN", "CONS", "COM1", "COM2",
                                                         "LPT1", "LPT2", "LPT3", "PIPE"};
    if (name.size() < 5 || name[4] != ':') return false;
    return std::ranges::any_of(devices, [&](std::string_view device) {
        return same_name_ignoring_case(name.substr(0, 4), device);
    });
}

struct parsed_name {
    char drive = 0; // 0 without a drive prefix
    bool absolute = false;
    std::vector<std::string_view> parts; // never empty; a part may be
};

parsed_name parse(std::string_view name) {
    parsed_name parsed;
    if (name.size() >= 2 && name[1] == ':') {
        parsed.drive = name[0];
        name.remove_prefix(2);
    }
    parsed.absolute = !name.empty() && is_separator(name.front());
    if (parsed.absolute) name.remove_prefix(1);
    for (;;) {
        const auto end = name.find_first_of("\\/");
        parsed.parts.push_back(name.substr(0, end));
        if (end == std::string_view::npos) break;
        name.remove_prefix(end + 1);
    }
    return parsed;
}

// The part as the 8.3 rules take it, or nothing when it cannot be one. A base longer than 8
// characters lends the rest to the extension, so "ABCDEFGHI.TXT" would hold two dots.
std::optional<std::string> short_form(std::string_view part) {
    if (part == "." || part == "..") return std::string(part);
    const auto dot = part.find('.');
    std::string_view base = part.substr(0, dot);
    std::string_view extension = dot == std::string_view::npos ? "" : part.substr(dot + 1);
    if (base.size() > max_base) {
        if (dot != std::string_view::npos) return std::nullopt;
        extension = base.substr(max_base);
        base = base.substr(0, max_base);
    }
    if (base.empty() || extension.find('.') != std::string_view::npos) return std::nullopt;
    std::string form(base);
    if (!extension.empty()) {
        form += '.';
        form += extension.substr(0, max_extension);
    }
    return form;
}

std::string join(const std::string& directory, std::string_view part) {
    std::string path = directory;
    if (path.empty() || path.back() != '/') path += '/';
    path += part;
    return path;
}

// The entry of a directory that a part names: its exact bytes when they name something, else the
// first entry in byte order that matches ignoring case and names something (not a dangling link).
std::optional<std::string> find_entry(const file_ops& files, const std::string& directory,
                                      std::string_view part, struct stat& info) {
    std::string exact = join(directory, part);
    if (files.stat(exact, info) == 0) return exact;
    if (errno != ENOENT) raise_errno(io_step::probe);

    std::vector<std::string> names;
    if (files.list_dir(directory, names) != 0) {
        // A directory that may be searched but not read still serves exact names.
        if (errno == EACCES) return std::nullopt;
        raise_errno(io_step::probe);
    }
    std::erase_if(names,
                  [&](const std::string& entry) { return !same_name_ignoring_case(entry, part); });
    std::ranges::sort(names);
    for (const std::string& entry : names) {
        std::string path = join(directory, entry);
        if (files.stat(path, info) == 0) return path;
        if (errno != ENOENT) raise_errno(io_step::probe);
    }
    return std::nullopt;
}

} // namespace

bool same_name_ignoring_case(std::string_view a, std::string_view b) noexcept {
    return std::ranges::equal(a, b,
                              [](char x, char y) { return ascii_upper(x) == ascii_upper(y); });
}

void check_dos_name(std::string_view name, const std::string& working_directory) {
    if (is_device_name(name)) raise_run_error(err::bad_file_name);
    const parsed_name parsed = parse(name);
    for (std::size_t i = 0; i < name.size(); ++i) {
        const bool drive_colon = parsed.drive != 0 && i == 1;
        if (!drive_colon && is_excluded(name[i])) raise_run_error(err::bad_file_name);
    }

    std::string path;
    for (const std::string_view part : parsed.parts) {
        // An empty part is a name ending in a separator, a bare drive or a doubled separator.
        if (part.empty()) raise_run_error(err::bad_file_name);
        const std::optional<std::string> form = short_form(part);
        if (!form) raise_run_error(err::bad_file_name);
        if (!path.empty()) path += '\\';
        path += *form;
    }

    const bool other_drive = parsed.drive != 0 && ascii_upper(parsed.drive) != 'C';
    if (other_drive && !parsed.absolute) raise_run_error(err::device_unavailable);

    // The working directory counts for its length only, its bytes as they are.
    std::size_t full_length = 3 + path.size(); // "C:\" and the name
    if (!parsed.absolute) {
        std::string_view directory = working_directory;
        while (!directory.empty() && directory.front() == '/') directory.remove_prefix(1);
        while (!directory.empty() && directory.back() == '/') directory.remove_suffix(1);
        if (!directory.empty()) full_length += directory.size() + 1;
    }
    if (full_length > max_full_path) raise_run_error(err::bad_file_name);

    if (other_drive) raise_run_error(err::path_not_found);
}

resolved_name resolve_dos_name(const file_ops& files, std::string_view name) {
    const std::string working_directory = files.current_dir();
    check_dos_name(name, working_directory);
    const parsed_name parsed = parse(name);

    std::string path = parsed.absolute ? std::string("/") : working_directory;
    for (std::size_t i = 0; i < parsed.parts.size(); ++i) {
        const std::string_view part = parsed.parts[i];
        const bool last = i + 1 == parsed.parts.size();
        struct stat info {};
        std::optional<std::string> entry = find_entry(files, path, part, info);
        if (last)
            return entry ? resolved_name{*entry, true} : resolved_name{join(path, part), false};
        if (!entry || !S_ISDIR(info.st_mode)) raise_run_error(err::path_not_found);
        path = std::move(*entry);
    }
    return {path, false}; // not reached: a name has at least one part
}

} // namespace fanfoldr
