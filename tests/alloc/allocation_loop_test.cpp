// Every allocation of a small conversion fails in turn, alone or with every one after it, as
// memory that runs out does: each run must end with the report of "Out of memory" (none when
// even the report found no memory), status 7, every file closed and the source intact. Then
// memory that really runs out, in a child. Its own binary, since it replaces the global
// operator new.
#include "base/run_error.hpp"
#include "driver/main_flow.hpp"
#include "driver/memory_reserve.hpp"
#include "support/memory_files.hpp"
#include "support/report.hpp"
#include "support/scratch_dir.hpp"
#include "system/posix/files.hpp"
#include "text/text_reader.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <bitset>
#include <cstdlib>
#include <new>
#include <string>

namespace {

// The plan of the replaced operator new: allocations are counted while armed, and from
// number fail_at on they fail (only that one unless fail_rest).
struct allocation_plan {
    bool armed = false;
    long count = 0;
    long fail_at = 0; // 0: none fails
    bool fail_rest = false;
    // Or, when set, only the allocation of this size that comes as number fail_at of its size.
    std::size_t fail_size = 0;
    long size_count = 0;
} plan;

bool fails_now(std::size_t size) {
    if (!plan.armed) return false;
    ++plan.count;
    if (plan.fail_size != 0) return size == plan.fail_size && ++plan.size_count == plan.fail_at;
    return plan.fail_at > 0 &&
           (plan.count == plan.fail_at || (plan.fail_rest && plan.count > plan.fail_at));
}

void* allocate(std::size_t size) {
    for (;;) {
        void* p = fails_now(size) ? nullptr : std::malloc(size == 0 ? 1 : size);
        if (p) return p;
        const std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

} // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace fanfoldr {
namespace {

const std::string sample = "First line\r\n\r\nA line long enough to be cut at the right edge of "
                           "the text column, so that it counts\r\nlast\r\n";

struct outcome {
    int status = -1;
    std::string out;
    bool files_left_open = false;
    bool source_intact = false;
    bool older_pictures_kept = false;
};

// The blocks of these runs; a picture's buffer is one allocation of its size and the scratch.
constexpr io_blocks small_blocks{64, 512, 64};
constexpr std::size_t picture_buffer_bytes = 512 + 16;

const std::string older_ans = "an older colour picture";
const std::string older_asc = "an older plain picture";

outcome run_with(long fail_at, bool fail_rest, long* allocations = nullptr,
                 std::size_t fail_size = 0) {
    testing::scratch_dir dir;
    dir.write("NOTES.TXT", sample);
    if (fail_size != 0) {
        dir.write("NOTES.ANS", older_ans);
        dir.write("NOTES.ASC", older_asc);
    }
    outcome result;
    result.out.reserve(4096); // the capture itself must not allocate
    std::bitset<1024> open_fds;

    system_calls calls = linux_system_calls();
    const std::string base = dir.path.string();
    calls.current_dir = [&base] { return base; };
    const auto open = calls.open;
    calls.open = [&](const std::string& path, int flags, mode_t mode) {
        const int fd = open(path, flags, mode);
        if (fd >= 0 && fd < 1024) open_fds.set(static_cast<std::size_t>(fd));
        return fd;
    };
    const auto close = calls.close;
    calls.close = [&](int fd) {
        if (fd >= 0 && fd < 1024) open_fds.reset(static_cast<std::size_t>(fd));
        return close(fd);
    };
    platform os;
    os.files = linux_file_system(calls);
    os.command_tail = [] { return std::string("notes"); };
    os.write_stdout = [&](std::string_view bytes) {
        if (result.out.size() + bytes.size() <= result.out.capacity()) result.out += bytes;
    };

    keep_memory_reserve();
    plan = {true, 0, fail_at, fail_rest, fail_size, 0};
    result.status = run_program(os, small_blocks);
    plan.armed = false;
    std::set_new_handler(nullptr);

    if (allocations) *allocations = plan.count;
    result.files_left_open = open_fds.any();
    result.source_intact = dir.read("NOTES.TXT") == sample;
    result.older_pictures_kept =
        dir.read("NOTES.ANS") == older_ans && dir.read("NOTES.ASC") == older_asc;
    return result;
}

TEST(AllocationFailure, EveryAllocationOfASmallRunFailsInTurn) {
    long total = 0;
    const outcome clean = run_with(0, false, &total);
    ASSERT_EQ(clean.status, exit_converted) << clean.out;
    ASSERT_GT(total, 10) << "the replaced operator new counted nothing";

    for (const bool fail_rest : {false, true}) {
        for (long n = 1; n <= total; ++n) {
            SCOPED_TRACE(::testing::Message() << "allocation " << n << " of " << total
                                              << (fail_rest ? " and every one after" : ""));
            const outcome r = run_with(n, fail_rest);
            // No line is held in memory of its own here, so nothing is out of string space.
            EXPECT_EQ(r.status, err::out_of_memory) << r.out;
            // Memory for the report is kept back, so only a run that never gets any back may
            // end without it.
            if (!fail_rest || !r.out.empty()) {
                EXPECT_TRUE(testing::is_report(r.out, run_error_message(r.status))) << r.out;
            }
            EXPECT_FALSE(r.files_left_open);
            EXPECT_TRUE(r.source_intact);
        }
    }
}

// The address space this process has mapped, in bytes, read without allocating.
std::size_t mapped_bytes() {
    char text[64] = {};
    const int fd = ::open("/proc/self/statm", O_RDONLY);
    if (fd < 0) return 0;
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    return n > 0 ? std::strtoul(text, nullptr, 10) * static_cast<std::size_t>(::getpagesize()) : 0;
}

// Memory that really runs out: a child limits its address space to a little more than it has,
// fills all of it with allocations of its own, and only then converts. The run's first
// allocation fails, the reserve must go back to the heap, and the report is made from it.
TEST(AllocationFailure, MemoryThatReallyRunsOutGivesBackTheReserveForAWholeReport) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers reserve more address space than any limit leaves";
#endif
    testing::scratch_dir dir;
    dir.write("NOTES.TXT", sample);
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(out[0]);
        system_calls calls = linux_system_calls();
        const std::string base = dir.path.string();
        calls.current_dir = [&base] { return base; };
        platform os;
        os.files = linux_file_system(calls);
        os.command_tail = [] { return std::string("notes"); };
        os.write_stdout = [&](std::string_view bytes) {
            if (::write(out[1], bytes.data(), bytes.size()) < 0) ::_exit(120);
        };
        keep_memory_reserve();
        const rlimit limit{mapped_bytes() + 4 * 1024 * 1024, RLIM_INFINITY};
        if (limit.rlim_cur <= 4 * 1024 * 1024 || ::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(121);
        // Large blocks first, then every small size, so that no free block of any size is left
        // over; chained, so that no allocation can be left out as unused.
        void* chain = nullptr;
        const auto fill = [&chain](std::size_t size) {
            while (void* block = std::malloc(size)) {
                *static_cast<void**>(block) = chain;
                chain = block;
            }
        };
        for (const std::size_t size : {1u << 20, 1u << 16, 1u << 12}) fill(size);
        for (std::size_t size = 2048; size >= sizeof(void*); size -= sizeof(void*)) fill(size);
        ::_exit(run_program(os, {64, 512}));
    }
    ::close(out[1]);
    std::string report;
    char buffer[512];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int wstatus = 0;
    ASSERT_EQ(::waitpid(pid, &wstatus, 0), pid);
    ASSERT_TRUE(WIFEXITED(wstatus)) << "signal " << WTERMSIG(wstatus);
    EXPECT_EQ(WEXITSTATUS(wstatus), err::out_of_memory) << report;
    EXPECT_TRUE(testing::is_report(report, "Out of memory")) << report;
    EXPECT_EQ(dir.read("NOTES.TXT"), sample);
}

// The text reader's memory: its block, a line gathered over blocks, a converted line and its
// growth at tabs. Wherever an allocation fails, the reading ends with "Out of memory".
TEST(AllocationFailure, TextReaderRunsOutOfMemoryAsARunError) {
    const std::string source = "a\tb\r\n" + std::string(3000, 'x') + "\t\xC3\xA9\n\t\t\tz";
    long fail_at = 1;
    for (;; ++fail_at) {
        testing::memory_files fs;
        fs.files["/work/s.txt"] = source;
        const file_system ops = fs.seam();
        const file_handle file = *ops.open("/work/s.txt", open_mode::read, io_step::open_source);
        int error = 0;
        plan = {true, 0, fail_at, false};
        try {
            text_reader reader = open_text(ops, file, {text_encoding::automatic, 32}, 64);
            while (!source_at_end(reader)) read_source_line(reader);
        } catch (const run_error& e) {
            error = e.number();
        }
        plan.armed = false;
        ops.close(file);
        if (fail_at > plan.count) break;
        EXPECT_EQ(error, err::out_of_memory) << "allocation " << fail_at;
    }
    EXPECT_GT(fail_at, 4) << "the block, the gathered line growing, the converted line growing";
}

// Both picture buffers are made before either picture is opened: no memory for the plain
// picture's leaves the older colour picture as it was, so the pair still matches.
TEST(AllocationFailure, NoMemoryForEitherPictureBufferKeepsBothOlderPictures) {
    for (const long which : {1, 2}) {
        SCOPED_TRACE(which == 1 ? "colour picture" : "plain picture");
        const outcome r = run_with(which, false, nullptr, picture_buffer_bytes);
        EXPECT_EQ(r.status, err::out_of_memory) << r.out;
        EXPECT_TRUE(testing::is_report(r.out, "Out of memory")) << r.out;
        EXPECT_FALSE(r.files_left_open);
        EXPECT_TRUE(r.source_intact);
        EXPECT_TRUE(r.older_pictures_kept);
    }
}

} // namespace
} // namespace fanfoldr
