#include "names/probe.hpp"

#include "base/run_error.hpp"
#include "names/dos_names.hpp"

namespace fanfoldr {

namespace {

// Opening proves the file can be read; the length comes from the open file. Zero for a file that
// vanished on the way.
std::uint64_t regular_file_length(const file_system& files, const std::string& path) {
    const std::optional<file_handle> file = files.open(path, open_mode::read, io_step::probe);
    if (!file) return 0;
    file_info opened;
    try {
        opened = files.handle_info(*file, io_step::probe);
    } catch (...) {
        close_quietly(files, *file);
        throw;
    }
    files.close(*file);
    return opened.kind == file_kind::regular ? opened.length : 0;
}

} // namespace

std::optional<std::string> find_source(const file_system& files, const std::string& source_name) {
    resolved_name source = resolve_dos_name(files, source_name);
    if (!source.kind) return std::nullopt;
    if (source.kind == file_kind::directory) raise_run_error(err::path_file_access_error);
    // A FIFO, device or socket is never opened: that could block, or disturb whoever is on the
    // other end. It holds nothing to convert.
    if (source.kind != file_kind::regular) return std::nullopt;
    if (regular_file_length(files, source.path) == 0) return std::nullopt;
    return std::move(source.path);
}

} // namespace fanfoldr
