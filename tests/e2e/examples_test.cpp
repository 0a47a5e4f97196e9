// The pictures committed under examples/ are what the current binary writes. When the output
// changes on purpose, examples/regenerate rewrites them (and the README's image).
#include "e2e/harness.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace fanfoldr::e2e {
namespace {

// Runs the binary on sample sources and compares the pictures it writes, byte for byte, with the
// committed ones. Each parameter gives a stem, a command line and the extensions to check. The
// test copies the source into a scratch directory, runs there, and then reads each picture back,
// so the committed files are only ever read. A mismatch is reported by position instead of by
// dumping both pictures.
struct example {
    std::string stem;              // examples/STEM.TXT
    std::vector<std::string> args; // the command line examples/regenerate uses
    // Used when an entry gives only a stem and arguments; a run that writes more must list every
    // extension.
    std::vector<std::string> outputs = {".ANS", ".ASC"};
};

void PrintTo(const example& e, std::ostream* out) {
    *out << "fanfoldr";
    for (const auto& a : e.args) *out << ' ' << a;
}

// A file that cannot be opened gives an empty string, which callers take to mean missing.
std::string read_example(const std::string& name) {
    std::ifstream in(std::filesystem::path(FANFOLDR_EXAMPLES) / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Where two pictures part, as a line and column of the file, so a drift is easy to find.
std::string first_difference(const std::string& written, const std::string& committed) {
    // With both ends passed, the search stops at the shorter text, so a pure truncation is
    // reported at its length.
    const auto at = static_cast<std::size_t>(
        std::mismatch(written.begin(), written.end(), committed.begin(), committed.end()).first -
        written.begin());
    const auto line = std::count(written.begin(), written.begin() + static_cast<long>(at), '\n');
    const std::size_t line_start = at == 0 ? std::string::npos : written.rfind('\n', at - 1);
    const std::size_t column = line_start == std::string::npos ? at : at - line_start - 1;
    return "written " + std::to_string(written.size()) + " bytes, committed " +
           std::to_string(committed.size()) + ", first difference at byte " + std::to_string(at) +
           " (line " + std::to_string(line + 1) + ", byte " + std::to_string(column + 1) + ")";
}

class Examples : public ::testing::TestWithParam<example> {};

TEST_P(Examples, CurrentBinaryWritesTheCommittedPictures) {
    const example& e = GetParam();
    const std::string source = read_example(e.stem + ".TXT");
    ASSERT_FALSE(source.empty()) << "examples/" << e.stem << ".TXT is missing";

    scratch_dir dir;
    dir.write(e.stem + ".TXT", source);
    const run_result r = run(dir, e.args);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "");

    for (const std::string& extension : e.outputs) {
        const std::string name = e.stem + extension;
        const std::string committed = read_example(name);
        ASSERT_FALSE(committed.empty()) << "examples/" << name << " is missing";
        const std::string written = dir.read(name);
        EXPECT_TRUE(written == committed)
            << "examples/" << name
            << " is not what the binary writes: " << first_difference(written, committed)
            << ". If the change is meant, run examples/regenerate and commit the pictures.";
    }
    // The run must also leave its source untouched.
    EXPECT_EQ(dir.read(e.stem + ".TXT"), source);
}

// The stem becomes the test's name, so it must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Committed, Examples,
                         ::testing::Values(example{"SAMPLE", {"sample"}},
                                           example{"WIDE", {"wide", "41"}},
                                           example{"WIDE132",
                                                   {"--width=132", "--html", "--", "WIDE132.TXT"},
                                                   {".ANS", ".ASC", ".HTML"}}),
                         [](const auto& info) { return info.param.stem; });

} // namespace
} // namespace fanfoldr::e2e
