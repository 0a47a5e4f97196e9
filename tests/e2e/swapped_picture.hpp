// A picture's name that keeps changing between a link to the source and a plain file while the
// program runs, again and again: whichever it is when the picture is opened, the source is never
// written. The Linux binary and fanfoldr.exe under Wine are held to it alike.
#pragma once

#include "e2e/harness.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <thread>

namespace fanfoldr::e2e {

// Turns a name of dir into a symbolic link to target and back into a plain file, each by a
// rename so that the name is never missing, until destroyed. Each state lasts a random time up
// to longest_hold, or none: a program whose looks at the name are slow (Wine's) sees one state
// at all of them more often, and a different one at the open, which is the race.
class swapped_name {
  public:
    swapped_name(const scratch_dir& dir, const std::string& name, const std::string& target,
                 std::chrono::microseconds longest_hold)
        : thread_([this, at = dir / name, link = dir / "swap.link", plain = dir / "swap.plain",
                   target, longest_hold] {
              std::minstd_rand random;
              for (bool to_link = true; !stop_; to_link = !to_link) {
                  if (longest_hold.count() > 0)
                      std::this_thread::sleep_for(
                          std::chrono::microseconds(random() % longest_hold.count()));
                  std::error_code ignored;
                  if (to_link) {
                      std::filesystem::create_symlink(target, link, ignored);
                      std::filesystem::rename(link, at, ignored);
                  } else {
                      std::ofstream(plain) << "plain";
                      std::filesystem::rename(plain, at, ignored);
                  }
              }
          }) {}
    ~swapped_name() {
        stop_ = true;
        thread_.join();
    }
    swapped_name(const swapped_name&) = delete;
    swapped_name& operator=(const swapped_name&) = delete;

  private:
    std::atomic<bool> stop_ = false;
    std::thread thread_;
};

// How long the runs go on: for a time, but at least min_runs however slow each run is, and
// past the time, up to max_runs, until the link has been met at least once; and how long each
// state of the name lasts at most.
struct swap_bounds {
    std::chrono::seconds time;
    int min_runs;
    int max_runs;
    std::chrono::microseconds longest_hold{};
};

// Runs the program on T while picture (T.ANS or T.ASC) is swapped: each run either converts or
// refuses the picture as the source, and after each the source is byte for byte as it was.
inline void expect_source_kept_while_swapped(const std::string& picture, swap_bounds bounds) {
    constexpr int err_path_file_access = 75;
    scratch_dir dir;
    const std::string source = lines(40, "a line of the source");
    dir.write("T.TXT", source);
    const swapped_name swapped(dir, picture, "T.TXT", bounds.longest_hold);
    int converted = 0, refused = 0;
    const auto end = std::chrono::steady_clock::now() + bounds.time;
    for (int n = 0; n < bounds.max_runs &&
                    (n < bounds.min_runs || refused == 0 || std::chrono::steady_clock::now() < end);
         ++n) {
        const run_result r = run(dir, {"T"}, {.hang_after = std::chrono::seconds(20)});
        ASSERT_TRUE(r.status == 0 || r.status == err_path_file_access)
            << "run " << n << ": status " << r.status << r.out;
        (r.status == 0 ? converted : refused) += 1;
        ASSERT_TRUE(dir.read("T.TXT") == source) << "run " << n << " changed the source";
    }
    EXPECT_GE(converted + refused, bounds.min_runs);
    EXPECT_GT(refused, 0) << "the link was never met";
}

} // namespace fanfoldr::e2e
