// The program's own plugins through the POSIX layer: one that is not there is none, so that the
// run says the build has no such output; one that is there but does not load is never taken for
// a missing one, and gives the loader's words.
#include "system/posix/platform.hpp"

#include "support/c_library.hpp"
#include "support/fault_files.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fanfoldr {
namespace {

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
        {"no memory for it", testing::c_library(), ENOMEM, false, std::strerror(ENOMEM)},
        {"a library", testing::c_library(), 0, true, ""},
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
