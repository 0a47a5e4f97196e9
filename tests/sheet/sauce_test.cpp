#include "paper/writer.hpp"
#include "sheet/sauce.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

namespace fanfoldr {
namespace {

std::uint32_t little(const std::string& record, std::size_t at, int bytes) {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(record[at + static_cast<std::size_t>(i)]);
    return value;
}

TEST(SauceRecord, FieldsInTheirPlaces) {
    const std::string record = sauce_record({"main.c", {2026, 12, 5}, 123456, {132}, 300});
    ASSERT_EQ(record.size(), 129u);
    EXPECT_EQ(record[0], '\x1a');
    EXPECT_EQ(record.substr(1, 7), "SAUCE00");
    EXPECT_EQ(record.substr(8, 35), "main.c" + std::string(29, ' '));
    EXPECT_EQ(record.substr(43, 40), std::string(40, ' ')); // author and group
    EXPECT_EQ(record.substr(83, 8), "20261205");
    EXPECT_EQ(little(record, 91, 4), 123456u);
    EXPECT_EQ(record[95], 1); // character
    EXPECT_EQ(record[96], 1); // ANSi
    EXPECT_EQ(little(record, 97, 2), 143u);
    EXPECT_EQ(little(record, 99, 2), 302u);
    EXPECT_EQ(little(record, 101, 4), 0u); // TInfo3 and TInfo4
    EXPECT_EQ(record[105], 0);             // comments
    EXPECT_EQ(record[106], 0);             // flags
    EXPECT_EQ(record.substr(107), "IBM VGA" + std::string(15, '\0'));
}

// A line of the picture needs one column more than it has, or a viewer wraps it before its end;
// the DOS width and narrower columns still fill an 80-column screen; a title is cut at 35 bytes;
// sizes beyond a field take its largest value.
TEST(SauceRecord, EdgesOfTheFields) {
    struct row {
        int columns;
        std::int64_t lines;
        std::int64_t bytes;
        std::uint32_t width;
        std::uint32_t rows;
        std::uint32_t size;
    };
    const row rows[] = {
        {69, 1, ans_picture_bytes({69}, 1), 80, 3, 328},
        {20, 0, 0, 80, 2, 0},
        {70, 65533, 1, 81, 65535, 1},
        {250, 70000, std::int64_t{1} << 33, 261, 65535, 0xFFFFFFFFu},
    };
    for (const row& r : rows) {
        const std::string record =
            sauce_record({std::string(40, 'T'), {1999, 1, 31}, r.bytes, {r.columns}, r.lines});
        EXPECT_EQ(little(record, 97, 2), r.width) << r.columns;
        EXPECT_EQ(little(record, 99, 2), r.rows) << r.lines;
        EXPECT_EQ(little(record, 91, 4), r.size) << r.bytes;
        EXPECT_EQ(record.substr(8, 35), std::string(35, 'T'));
        EXPECT_EQ(record.substr(83, 8), "19990131");
    }
}

// A date the clock could not give (no local time: all zero) or out of its ranges is still a
// date a viewer reads: each field held to its range, a month of 0 as 01.
TEST(SauceRecord, DateFieldsHeldToTheirRanges) {
    const std::pair<calendar_date, std::string> dates[] = {
        {{0, 0, 0}, "00000101"},     {{2026, 0, 15}, "20260115"}, {{2026, 13, 32}, "20261231"},
        {{12345, 6, 7}, "99990607"}, {{-5, 1, 1}, "00000101"},
    };
    for (const auto& [date, text] : dates)
        EXPECT_EQ(sauce_record({"t", date, 0, {69}, 0}).substr(83, 8), text) << text;
}

} // namespace
} // namespace fanfoldr
