#include "names/dos_names.hpp"

#include "base/ascii.hpp"
#include "base/run_error.hpp"

#include <algorithm>
#include <array>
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

} // namespace

char dos_drive(std::string_view name) noexcept {
    return name.size() >= 2 && name[1] == ':' ? ascii_upper(name[0]) : 0;
}

void check_dos_name(std::string_view name, bool drive_exists, std::string_view below_root) {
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

    const bool other_drive = !drive_exists;
    if (other_drive && !parsed.absolute) raise_run_error(err::device_unavailable);

    // The current directory counts for its length only, its bytes as they are.
    std::size_t full_length = 3 + path.size(); // "C:\" and the name
    if (!parsed.absolute && !below_root.empty()) full_length += below_root.size() + 1;
    if (full_length > max_full_path) raise_run_error(err::bad_file_name);

    if (other_drive) raise_run_error(err::path_not_found);
}

resolved_name resolve_dos_name(const file_system& files, std::string_view name) {
    const char drive = dos_drive(name);
    const bool drive_exists = files.drive_exists(drive);
    std::optional<drive_directory> current;
    if (drive_exists) current = files.current_directory(drive);
    check_dos_name(name, drive_exists, current ? std::string_view(current->below_root) : "");
    const parsed_name parsed = parse(name);
    if (!parsed.absolute && !current) raise_run_error(err::path_not_found);

    std::string path = parsed.absolute ? files.root_directory(drive) : current->path;
    // Every part but the last is a directory to go through; a name has at least one part.
    for (std::size_t i = 0; i + 1 < parsed.parts.size(); ++i) {
        found_entry entry = files.find_entry(path, parsed.parts[i]);
        if (entry.kind != file_kind::directory) raise_run_error(err::path_not_found);
        path = std::move(entry.path);
    }
    return files.find_entry(path, parsed.parts.back());
}

} // namespace fanfoldr
