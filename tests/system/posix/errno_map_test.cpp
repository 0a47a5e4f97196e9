// The errno table itself: each code of its rows to its portable failure, with no step in it.
// What the failures mean at each step is tested with the step rules, and whole runs meet each
// errno in the driver's fault tests.
#include "system/posix/errno_map.hpp"
#include "system/posix/errno_rows.hpp"

#include <gtest/gtest.h>

namespace fanfoldr {
namespace {

TEST(ErrnoMap, EachCodeBecomesItsFailure) {
    for (const testing::errno_row& row : testing::errno_rows)
        EXPECT_EQ(failure_of_errno(row.code), row.what) << row.name;
}

} // namespace
} // namespace fanfoldr
