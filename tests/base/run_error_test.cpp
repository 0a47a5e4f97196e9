/*
 * Checks that a run error knows its number, its message and its call site. The first two tests
 * compare the hexadecimal line number behind the colon of the address with one worked out from
 * __LINE__, so no line may be added between a __LINE__ and the construction or raise it points at.
 */
#include "base/run_error.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace fanfoldr {
namespace {

// The size is passed on because the nine characters fill the array and leave no terminating NUL.
std::string location(const run_error& e) {
    const std::array<char, 9> address = e.address();
    return {address.data(), address.size()};
}

TEST(RunError, CarriesNumberMessageAndCallSiteCode) {
    const run_error e(err::input_past_end);
    const unsigned line = __LINE__ - 1;
    EXPECT_EQ(e.number(), 62);
    EXPECT_STREQ(e.what(), "Input past end of file");
    const std::string at = location(e);
    ASSERT_EQ(at.size(), 9u);
    EXPECT_EQ(at[4], ':');
    EXPECT_EQ(at.find_first_not_of("0123456789ABCDEF:"), std::string::npos);
    EXPECT_EQ(std::stoul(location(e).substr(5), nullptr, 16), line);
}

TEST(RunError, RaisedErrorsCarryTheLineOfTheRaise) {
    const unsigned line = __LINE__ + 2;
    try {
        raise_run_error(err::disk_full);
    } catch (const run_error& e) {
        EXPECT_EQ(e.number(), err::disk_full);
        EXPECT_EQ(e.where().line, line);
        EXPECT_EQ(std::stoul(location(e).substr(5), nullptr, 16), line);
        EXPECT_NE(std::string(e.where().file).find("run_error_test.cpp"), std::string::npos);
        return;
    }
    ADD_FAILURE() << "not raised";
}

// The two errors must stand on separate lines; the four characters before the colon match because
// the file is the same.
TEST(RunError, DistinctCallSitesGiveDistinctLocations) {
    const run_error a(err::disk_full);
    const run_error b(err::disk_full);
    EXPECT_NE(location(a), location(b));
    EXPECT_EQ(location(a).substr(0, 4), location(b).substr(0, 4));
}

TEST(RunError, UnknownNumberHasAFallbackMessage) {
    EXPECT_EQ(run_error_message(255), "Unprintable error");
    EXPECT_EQ(run_error_message(err::path_file_access_error), "Path/File access error");
}

} // namespace
} // namespace fanfoldr
