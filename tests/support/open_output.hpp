// A picture for a test that owns no other file: created, or an existing one emptied in place.
#pragma once

#include "base/run_error.hpp"
#include "paper/output_file.hpp"
#include "system/files.hpp"

#include <string>

namespace fanfoldr::testing {

inline void open_output(output_file& out, const file_system& files, const std::string& path,
                        std::size_t buffer_size = io_block_size,
                        std::size_t write_unit = io_write_unit) {
    make_output_buffer(out, buffer_size, write_unit);
    const std::optional<file_handle> file =
        files.open(path, open_mode::create, io_step::create_output);
    if (!file) raise_run_error(err::path_not_found);
    attach_output(out, files, *file);
    try {
        if (files.handle_info(*file, io_step::create_output).kind == file_kind::regular)
            files.truncate(*file, io_step::create_output);
    } catch (...) {
        close_output_quietly(out);
        throw;
    }
}

} // namespace fanfoldr::testing
