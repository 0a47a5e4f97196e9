// Provisional: replaced by the full probe on the DOS name layer.
#include "cmdline/probe.hpp"

#include <fcntl.h>

namespace fanfoldr {

bool source_exists(const file_ops& files, const std::string& source_name) {
    struct stat info {};
    if (files.stat(source_name, info) != 0) return false;
    return S_ISREG(info.st_mode) && info.st_size > 0;
}

} // namespace fanfoldr
