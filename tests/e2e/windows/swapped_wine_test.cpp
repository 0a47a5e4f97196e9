// fanfoldr.exe while a picture's name keeps changing between a link to the source and a plain
// file: the open handle is judged, not the name.
#include "e2e/swapped_picture.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace fanfoldr::e2e {
namespace {

// A run under Wine takes a tenth of a second to most of one: a few seconds, and at least five
// runs. Each state of the name lasts up to 2 ms, about the time between the looks and the open.
class WinePictureSwappedWithALinkToTheSource : public ::testing::TestWithParam<const char*> {};

TEST_P(WinePictureSwappedWithALinkToTheSource, NeverChangesTheSource) {
    expect_source_kept_while_swapped(
        GetParam(), {std::chrono::seconds(4), 5, 40, std::chrono::microseconds(2000)});
}

INSTANTIATE_TEST_SUITE_P(Pictures, WinePictureSwappedWithALinkToTheSource,
                         ::testing::Values("T.ANS", "T.ASC"),
                         [](const auto& info) { return std::string(info.param).substr(2); });

} // namespace
} // namespace fanfoldr::e2e
