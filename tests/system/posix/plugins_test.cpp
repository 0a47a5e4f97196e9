// The program's own plugins through the POSIX layer: one that is not there is none, so that the
// run says the build has no such output; one that is there but does not load is never taken for
// a missing one, and gives the loader's words.
#include "system/posix/platform.hpp"

#include "support/fault_files.hpp"

#include <dlfcn.h>
#include <gnu/libc-version.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fanfoldr {
namespace {

// A shared library that is surely there, and loaded already: the C library's file (by a
// function of its own, which no sanitizer stands in for).
std::string c_library() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&::gnu_get_libc_version), &info) == 0 ||
        info.dli_fname == nullptr)
        return {};
    return info.dli_fname;
}

TEST(PosixPlugins, OneNotThereIsNoneAndOneThatDoesNotLoadSaysWhy) {
    struct row {
        const char* name;
        std::string path; // in the scratch directory, unless absolute
        int load_error;   // the load failed with this, as memory run out would fail it
        bool loads;
        std::string words; // what the problem holds; none for a plugin that is not there
    };
    const std::vector<row> rows{
        {"not there", "none.so", 0, false, ""},
        {"its folder not there", "gone/none.so", 0, false, ""},
        {"its folder a file", "junk.so/none.so", 0, false, ""},
        {"no library", "junk.so", 0, false, "junk.so"},
        {"no memory for it", c_library(), ENOMEM, false, std::strerror(ENOMEM)},
        {"a library", c_library(), 0, true, ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        testing::fault_files files;
        files.write("junk.so", "no library\n");
        if (r.load_error != 0) {
            files.plan.match = [](const testing::op_record& op) {
                return op.kind == testing::op_kind::load_library;
            };
            files.plan.error = r.load_error;
        }
        const std::string path = r.path.starts_with('/') ? r.path : (files / r.path).string();
        const loaded_plugin plugin = posix_plugin_at(files.calls(), path);
        EXPECT_EQ(plugin.symbols.has_value(), r.loads);
        if (plugin.symbols) {
            EXPECT_NE((*plugin.symbols)("gnu_get_libc_version"), nullptr);
        }
        EXPECT_EQ(plugin.problem.empty(), r.words.empty()) << plugin.problem;
        EXPECT_NE(plugin.problem.find(r.words), std::string::npos) << plugin.problem;
    }
}

} // namespace
} // namespace fanfoldr
