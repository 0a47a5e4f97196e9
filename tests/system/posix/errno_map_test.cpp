// The errno table itself: each code to its portable failure, with no step in it. What the
// failures mean at each step is tested with the step rules, and whole runs meet each errno in
// the driver's fault tests.
#include "system/posix/errno_map.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace fanfoldr {
namespace {

TEST(ErrnoMap, EachCodeBecomesItsFailure) {
    struct code_row {
        int code;
        failure what;
    };
    constexpr code_row codes[] = {
        {ENOENT, failure::not_found},      {ENOTDIR, failure::path_not_found},
        {ENAMETOOLONG, failure::bad_name}, {EACCES, failure::access_denied},
        {EPERM, failure::access_denied},   {EISDIR, failure::access_denied},
        {ELOOP, failure::access_denied},   {EROFS, failure::read_only},
        {ETXTBSY, failure::busy},          {EAGAIN, failure::busy},
        {EWOULDBLOCK, failure::busy},      {ENOSPC, failure::no_space},
        {EDQUOT, failure::no_space},       {EFBIG, failure::too_large},
        {EMFILE, failure::too_many_open},  {ENFILE, failure::too_many_open},
        {ENOMEM, failure::no_memory},      {ENXIO, failure::no_device},
        {ENODEV, failure::no_device},      {EIO, failure::other},
        {EOVERFLOW, failure::other},       {0, failure::other},
    };
    for (const code_row& row : codes)
        EXPECT_EQ(failure_of_errno(row.code), row.what) << "errno " << row.code;
}

} // namespace
} // namespace fanfoldr
