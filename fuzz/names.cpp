// The name check, the DOS-name lookup and the source probe on arbitrary names, against a small
// scratch tree that stands in for the whole file system (every Linux path the program asks
// for is looked up under it).
//
// - the only run errors are those of the name table: "Bad file name", "Device unavailable",
//   "Path not found", and for the probe "Path/File access error" (a directory of that name);
// - every path the program looks at is the name's own: the working directory (relative) or
//   the root (absolute), then the parts of the name in order, each spelt as typed or as an
//   entry that matches it ignoring ASCII case; never a part the name does not hold;
// Names are at most 130 bytes, the longest a run can make.
// - nothing is created, written or changed: every open is read-only and creates nothing.
#include "check.hpp"

#include "base/ascii.hpp"
#include "base/run_error.hpp"
#include "names/dos_names.hpp"
#include "names/probe.hpp"
#include "support/fault_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

using namespace fanfoldr;
using fanfoldr::fuzzing::require;
namespace fs = std::filesystem;

namespace {

// Two working directories: a short one, and one that leaves little room under 129 characters.
const std::string short_cwd = "/W";
const std::string long_cwd = "/W/" + std::string(60, 'D') + "/" + std::string(40, 'E');

// The scratch tree, made once per process.
const fs::path& scratch() {
    static const fs::path root = [] {
        char name[] = "/tmp/fznamesXXXXXX";
        if (!::mkdtemp(name)) std::abort();
        const fs::path r = name;
        for (const std::string& cwd : {short_cwd, long_cwd}) {
            const fs::path d = r / cwd.substr(1);
            fs::create_directories(d / "Docs");
            fs::create_directories(d / "DIR.TXT");
            std::ofstream(d / "NOTES.TXT") << "text";
            std::ofstream(d / "notes.txt") << "lower";
            std::ofstream(d / "Docs" / "notes.txt") << "in docs";
            std::ofstream(d / "EMPTY.TXT");
            std::ofstream(d / "\xe9t\xe9.TXT") << "upper half";
            ::mkfifo((d / "FIFO.TXT").c_str(), 0644);
            fs::create_symlink("NOTES.TXT", d / "LINK.TXT");
            fs::create_symlink("MISSING.TXT", d / "DANGLE.TXT");
        }
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(scratch(), ignored);
        });
        return r;
    }();
    return root;
}

// The path as the kernel would take it, kept under the scratch root: ".." stops at the root.
std::string under_scratch(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at <= path.size()) {
        const std::size_t end = std::min(path.find('/', at), path.size());
        const std::string part = path.substr(at, end - at);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = end + 1;
    }
    std::string mapped = scratch().string();
    for (const std::string& part : parts) mapped += "/" + part;
    return mapped;
}

std::vector<std::string> split(std::string_view text, std::string_view separators) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    for (;;) {
        const std::size_t end = text.find_first_of(separators, at);
        parts.emplace_back(text.substr(at, end - at));
        if (end == std::string_view::npos) return parts;
        at = end + 1;
    }
}

// Every path looked at is the base, then the name's parts in order, each as typed or matching
// it ignoring case.
void check_paths(const testing::fault_files& calls, std::string_view name) {
    if (name.size() >= 2 && name[1] == ':') name.remove_prefix(2);
    const bool absolute = !name.empty() && (name[0] == '\\' || name[0] == '/');
    if (absolute) name.remove_prefix(1);
    const std::vector<std::string> parts = split(name, "\\/");
    const std::string base = absolute ? "" : calls.working_directory;
    for (const testing::op_record& op : calls.log) {
        require(op.kind != testing::op_kind::write, "nothing is written");
        if (op.kind == testing::op_kind::open) {
            require((op.flags & O_ACCMODE) == O_RDONLY, "the probe opens for reading only");
            require((op.flags & (O_CREAT | O_TRUNC)) == 0, "the probe creates nothing");
        }
        if (op.kind != testing::op_kind::stat && op.kind != testing::op_kind::list_dir &&
            op.kind != testing::op_kind::open)
            continue;
        const std::string& path = op.path;
        require(path.compare(0, base.size(), base) == 0, "a path starts at its base");
        std::string_view rest = std::string_view(path).substr(base.size());
        if (rest.empty() || rest == "/") continue; // the base itself, listed
        require(rest[0] == '/', "a part follows the base");
        const std::vector<std::string> taken = split(rest.substr(1), "/");
        require(taken.size() <= parts.size(), "no more parts than the name holds");
        for (std::size_t i = 0; i < taken.size(); ++i)
            require(same_name_ignoring_case(taken[i], parts[i]), "each part is the name's own");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    testing::fault_files calls;
    calls.working_directory = data[0] & 1 ? long_cwd : short_cwd;
    calls.real_path = under_scratch;
    const bool probe = data[0] & 2;
    // The longest name a run can make: a stem of 126 bytes and ".TXT".
    const std::string name(reinterpret_cast<const char*>(data + 1),
                           std::min<std::size_t>(size - 1, 130));
    const file_system ops = calls.seam();
    try {
        if (probe) {
            find_source(ops, name);
        } else {
            resolve_dos_name(ops, name);
        }
    } catch (const run_error& error) {
        const int n = error.number();
        require(n == err::bad_file_name || n == err::device_unavailable ||
                    n == err::path_not_found || (probe && n == err::path_file_access_error),
                "only the name table's run errors");
    }
    check_paths(calls, name);
    return 0;
}
