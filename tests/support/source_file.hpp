// The source reader over a file found by its name, for a test, a fuzz target or the benchmark
// that owns no other file of a run.
#pragma once

#include "base/run_error.hpp"
#include "paper/reader.hpp"

#include <optional>
#include <string>

namespace fanfoldr::testing {

inline void open_source(source_reader& source, const file_system& files, const std::string& path,
                        std::size_t block_size = io_block_size) {
    make_source_block(source, block_size);
    const std::optional<file_handle> file = files.open(path, open_mode::read, io_step::open_source);
    if (!file) raise_run_error(err::file_not_found);
    attach_source(source, files, *file);
}

} // namespace fanfoldr::testing
