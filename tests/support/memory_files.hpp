// A small in-memory file system behind the file seam, for the tests of the paper run and the
// main flow, the fuzz targets and the benchmark. One drive C:, directories implied by the paths
// of their files, names found ignoring ASCII case like on the real system.
#pragma once

#include "base/ascii.hpp"
#include "base/run_error.hpp"
#include "failures/step_rules.hpp"
#include "system/files.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fanfoldr::testing {

// Keeps each file's bytes in one map under its full path and gives the code under test a
// file_system whose callbacks work on that map. Opening gives a new handle that stores a path and
// a read position; later calls look up the handle first and then, by its path, the content. A
// directory is no entry of its own: it exists while some file's path runs through it. The
// callbacks hold a pointer to this object, so it must stay in place for as long as the seam is
// used.
struct memory_files {
    struct handle {
        std::string path;
        std::size_t position = 0;
    };

    // The sorted order matters: kind_of finds a directory with one lookup, and entries drops
    // repeats by looking at its last name only.
    std::map<std::string, std::string> files; // path -> content
    std::map<file_handle, handle> open_handles;
    std::string working_directory = "/work";
    // Starts above 0 to 2, the usual standard descriptors. Numbers are not reused, and create_temp
    // also takes its file names from here.
    file_handle next_handle = 3;
    std::size_t read_chunk = 0;  // when set, reads deliver at most this much
    bool keep_writes = true;     // when not, written bytes are only counted
    std::uint64_t delivered = 0; // bytes handed out by reads
    std::uint64_t written = 0;   // bytes taken by writes

    // An empty part gives the prefix shared by everything in the directory: "/work" becomes
    // "/work/", while "/" stays as it is.
    static std::string join(const std::string& directory, std::string_view part) {
        std::string path = directory;
        if (path.empty() || path.back() != '/') path += '/';
        path += part;
        return path;
    }

    // The slash in the prefix keeps "/workshop/a" from making "/work" a directory. Paths with the
    // prefix stand together in the map, so the first one not below it decides. A directory whose
    // last file is erased is gone too.
    std::optional<file_kind> kind_of(const std::string& path) const {
        if (files.contains(path)) return file_kind::regular;
        const std::string prefix = join(path, "");
        const auto after = files.lower_bound(prefix);
        if (after != files.end() && after->first.starts_with(prefix)) return file_kind::directory;
        return std::nullopt;
    }

    // The entry names of a directory, in byte order.
    std::vector<std::string> entries(const std::string& directory) const {
        std::vector<std::string> names;
        const std::string prefix = join(directory, "");
        for (const auto& [name, content] : files) {
            if (!name.starts_with(prefix)) continue;
            std::string entry = name.substr(prefix.size());
            // Without a further slash, find gives npos and the whole name stays; "sub/a.txt" is
            // cut to "sub".
            entry = entry.substr(0, entry.find('/'));
            // Files below one subdirectory are neighbours in the map, so "sub/a" and "sub/b" yield
            // "sub" once.
            if (names.empty() || names.back() != entry) names.push_back(entry);
        }
        return names;
    }

    // A name that is not there means what it means to the real system at that step.
    [[noreturn]] static void missing(io_step step) { raise_failure(failure::not_found, step); }

    file_info info_of(const std::string& path, io_step step) const {
        const std::optional<file_kind> kind = kind_of(path);
        if (!kind) missing(step);
        file_info info;
        info.kind = *kind;
        if (const auto it = files.find(path); it != files.end()) info.length = it->second.size();
        // The identity comes from the path's bytes, so callers must pass the stored spelling,
        // which find_entry returns.
        info.identity.index = std::hash<std::string>{}(path);
        return info;
    }

    // A handle that was closed or never given out raises a device error. The reference stays valid
    // until that handle is closed, as map nodes do not move.
    handle& open_handle(file_handle file) {
        const auto it = open_handles.find(file);
        if (it == open_handles.end()) raise_run_error(err::device_io_error);
        return it->second;
    }

    // Standard input is the file "<stdin>" and standard output the file "<stdout>".
    file_handle stream(const std::string& name) {
        // Content a test has put there beforehand is kept; otherwise the stream starts empty.
        files.try_emplace(name);
        open_handles[next_handle] = {name, 0};
        return next_handle++;
    }

    file_system seam() {
        file_system o;
        o.drive_exists = [](char drive) { return drive == 0 || ascii_upper(drive) == 'C'; };
        o.current_directory = [this](char) -> std::optional<drive_directory> {
            // The part below the root is the path without its leading slash, "work" for "/work".
            // The working directory must not be empty, or substr throws.
            return drive_directory{working_directory, working_directory.substr(1)};
        };
        o.root_directory = [](char) { return std::string("/"); };
        o.find_entry = [this](const std::string& directory, std::string_view part) {
            std::string exact = join(directory, part);
            // An exact spelling wins over others that differ only in case.
            if (const auto kind = kind_of(exact)) return found_entry{exact, kind};
            for (const std::string& entry : entries(directory))
                if (same_name_ignoring_case(entry, part)) {
                    std::string path = join(directory, entry);
                    return found_entry{path, kind_of(path)};
                }
            // Nothing matched: the path comes back in the spelling asked for, with no kind.
            return found_entry{exact, std::nullopt};
        };
        o.path_info = [this](const std::string& path, io_step step) -> std::optional<file_info> {
            // Whether a missing name is an empty answer or a run error depends on the step; in the
            // second case info_of raises it.
            if (!kind_of(path) && is_answer(failure::not_found, step)) return std::nullopt;
            return info_of(path, step);
        };
        o.open = [this](const std::string& path, open_mode mode,
                        io_step step) -> std::optional<file_handle> {
            if (mode == open_mode::create) {
                // Existing content survives a create, so a caller that wants an empty file must
                // truncate it.
                files.try_emplace(path);
            } else if (!kind_of(path)) {
                if (is_answer(failure::not_found, step)) return std::nullopt;
                missing(step);
            }
            open_handles[next_handle] = {path, 0};
            return next_handle++;
        };
        o.handle_info = [this](file_handle file, io_step step) {
            return info_of(open_handle(file).path, step);
        };
        o.truncate = [this](file_handle file, io_step) {
            files.at(open_handle(file).path).clear();
        };
        o.read = [this](file_handle file, char* buffer, std::size_t size) {
            handle& h = open_handle(file);
            const std::string& content = files.at(h.path);
            // With 10 bytes of content, position 8 and size 4, this gives 2; the next read gives
            // 0, which marks the end.
            std::size_t n = std::min(size, content.size() - h.position);
            // Forces short reads, so that callers must loop to get a whole block.
            if (read_chunk) n = std::min(n, read_chunk);
            std::memcpy(buffer, content.data() + h.position, n);
            h.position += n;
            delivered += n;
            return n;
        };
        o.write = [this](file_handle file, const char* bytes, std::size_t size) {
            handle& h = open_handle(file);
            // Writes go to the end whatever the handle's position, which only reads move.
            if (keep_writes) files.at(h.path).append(bytes, size);
            written += size;
        };
        o.close = [this](file_handle file) {
            if (open_handles.erase(file) == 0) raise_run_error(err::device_io_error);
        };
        // No links here: every name is its own.
        o.resolve_links = [](const std::string& path) { return path; };
        o.create_temp = [this](const std::string& beside, std::uint32_t) {
            const std::string directory = beside.substr(0, beside.find_last_of('/') + 1);
            std::string path;
            // The name uses up a number and the handle takes the next: from 3, beside
            // "/work/A.ANS", come "/work/.temp3" and handle 4.
            do path = directory + ".temp" + std::to_string(next_handle++);
            while (files.contains(path));
            files[path].clear();
            open_handles[next_handle] = {path, 0};
            return temp_file{path, next_handle++, {}, beside, {}};
        };
        // The old file is kept under a name of its own, as a real system's exchange keeps it.
        o.place = [this](const temp_file& temp, const std::string& to) {
            const auto it = files.find(temp.path);
            if (it == files.end()) missing(io_step::create_output);
            // Stays empty when the target did not exist, which is how put_back knows there is
            // nothing to restore.
            std::string kept;
            if (const auto old = files.find(to); old != files.end()) {
                kept = temp.path + ".kept";
                files[kept] = std::move(old->second);
            }
            // The content is moved out before its entry is erased. Handles still open on the
            // temporary path do not follow it to the new name.
            std::string content = std::move(files[temp.path]);
            files.erase(temp.path);
            files[to] = std::move(content);
            return kept;
        };
        o.put_back = [this](const temp_file&, const std::string& kept, const std::string& to) {
            // No old file was kept, so undoing the placement means removing the new one.
            if (kept.empty()) {
                files.erase(to);
                return;
            }
            files[to] = std::move(files[kept]);
            files.erase(kept);
        };
        // Erasing a path that is not there does nothing, so this may also follow a successful
        // place.
        o.remove_temp = [this](const std::string& path) { files.erase(path); };
        o.standard_input = [this] { return stream("<stdin>"); };
        o.standard_output = [this] { return stream("<stdout>"); };
        return o;
    }
};

} // namespace fanfoldr::testing
