// Provisional: replaced by the full DOS name layer.
#include "platform/dos_names.hpp"

namespace fanfoldr {

void check_dos_name(std::string_view, const std::string&) {}

resolved_name resolve_dos_name(const file_ops& files, std::string_view name) {
    struct stat info {};
    std::string path(name);
    return {path, files.stat(path, info) == 0};
}

} // namespace fanfoldr
