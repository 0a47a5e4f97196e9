// The file system as the program sees it, the same on every operating system. Each system's
// implementation turns its own codes into a portable failure through its own table, and raises
// the run error that failure means at the step that asked (failures/step_rules.hpp); nothing of
// the system's types or error codes crosses this line.
#pragma once

#include "base/failure.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace fanfoldr {

enum class open_mode {
    read,   // the source: read only, and the open itself never waits
    stream, // a file to read to its end whatever it is: a FIFO's open waits for its writer
    create, // a picture: write only, created when missing, never emptied by the open
};

enum class file_kind {
    regular,
    directory,
    other, // a device, pipe or socket: something to be neither measured nor read as text
};

// Which file a name leads to, so two names for one file can be told apart.
struct file_identity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    friend bool operator==(const file_identity&, const file_identity&) = default;
};

struct file_info {
    file_kind kind = file_kind::other;
    std::uint64_t length = 0;
    file_identity identity;
    std::int64_t modified = 0; // the last change of its data, in seconds since 1970 (UTC)
    // Who may read, write and run it, as the nine bits of owner, group and others (and the three
    // above them) have it; all may read and write where the system keeps no such bits.
    std::uint32_t permissions = 0666;
};

// An open file; the implementation decides what the number means.
using file_handle = std::intptr_t;
inline constexpr file_handle no_file = -1;

// What find_entry found in a directory: the system's path to use, which is the entry's own
// spelling when there is one, else the part as typed.
struct found_entry {
    std::string path;
    std::optional<file_kind> kind; // empty when no entry has that name
};

// A drive's current directory: the path lookups start from, and that directory below the
// drive's root as the full-path limit counts it (no drive, no separator at either end).
struct drive_directory {
    std::string path;
    std::string below_root;
};

// A new file being written to take the place of another once complete: unnamed where the
// system allows, so that no death of the process can leave it behind, else under a name of its
// own. `identity` is the file the program made, which is all that may take the place.
struct temp_file {
    std::string path; // empty while the file has no name
    file_handle file = no_file;
    file_identity identity;
    std::string beside; // the name it is to take
    // The old picture that the run judged it replaces, if any: nothing else at `beside` is.
    std::optional<file_identity> replaces;
};

// Drives are letters 'A' to 'Z'; 0 is the drive a name without a drive prefix is on.
//
// A call that fails throws the run error of its failure at the given step. Where a missing name
// is an answer rather than a failure, the result says so instead: at the probe step for `path_info`
// and `open`, and always for `find_entry`. Left unset, a member answers as an empty file system
// with no drive would, and a write goes nowhere.
struct file_system {
    std::function<bool(char drive)> drive_exists = [](char) { return false; };
    // Empty when the drive has no current directory.
    std::function<std::optional<drive_directory>(char drive)> current_directory =
        [](char) -> std::optional<drive_directory> { return std::nullopt; };
    std::function<std::string(char drive)> root_directory = [](char) { return std::string(); };
    // The entry of `directory` that `part` names: the exact spelling first, else an entry that
    // the system takes as the same name.
    std::function<found_entry(const std::string& directory, std::string_view part)> find_entry =
        [](const std::string& directory, std::string_view part) {
            return found_entry{directory + std::string(part), std::nullopt};
        };
    std::function<std::optional<file_info>(const std::string& path, io_step step)> path_info =
        [](const std::string&, io_step) -> std::optional<file_info> { return std::nullopt; };
    // A picture is opened as it is, created when missing; `truncate` cuts it to nothing once the
    // run has seen what the open file is.
    std::function<std::optional<file_handle>(const std::string& path, open_mode mode, io_step step)>
        open = [](const std::string&, open_mode, io_step) -> std::optional<file_handle> {
        return std::nullopt;
    };
    std::function<file_info(file_handle file, io_step step)> handle_info =
        [](file_handle, io_step) { return file_info{}; };
    // Throws what opening the existing file at `path` for writing would meet, where the system
    // can tell without opening it; a name that is gone meanwhile passes.
    std::function<void(const std::string& path, io_step step)> check_writable =
        [](const std::string&, io_step) {};
    // Cuts a regular file opened for writing to nothing.
    std::function<void(file_handle file, io_step step)> truncate = [](file_handle, io_step) {};
    // At most `size` bytes; 0 only at the end of the data.
    std::function<std::size_t(file_handle file, char* buffer, std::size_t size)> read =
        [](file_handle, char*, std::size_t) -> std::size_t { return 0; };
    // All of the bytes, or a run error.
    std::function<void(file_handle file, const char* bytes, std::size_t size)> write =
        [](file_handle, const char*, std::size_t) {};
    // The handle is released even when the close fails.
    std::function<void(file_handle file)> close = [](file_handle) {};

    // For pictures replaced whole, which the option command line writes. The name a path's
    // symbolic links lead to, through every link, whether or not a file is there: in full, or a
    // name of the working directory (current_directory) as it is.
    std::function<std::string(const std::string& path)> resolve_links =
        [](const std::string& path) { return path; };
    // Throws what replacing the existing file at `path` would meet, where the system can tell
    // before anything is written: a read-only file (no write permission at all, or the read-only
    // attribute, refuses every user), one this user may not write, one this user may not
    // remove from its directory, one another program holds against removal.
    std::function<void(const std::string& path, io_step step)> check_replaceable =
        [](const std::string&, io_step) {};
    // A new file in the directory of `beside`, open for writing. It takes the permissions, owner
    // and group of the file at `beside` where the system lets it, else the permissions for
    // reading and writing among `like` (a file_info's) less the creation mask. A fatal signal
    // that ends the process removes it.
    std::function<temp_file(const std::string& beside, std::uint32_t like)> create_temp =
        [](const std::string&, std::uint32_t) { return temp_file{}; };
    // Gives the temporary a name of its own, while it is still open.
    std::function<void(temp_file& temp)> name_temp = [](temp_file&) {};
    // Puts the temporary in place of `to` in one step: a closed one once it is sure the name
    // still holds the file the program made; one still open and of no name, linked in from its
    // open file, only where `to` names nothing yet (else access is denied). The old file, if any,
    // is kept under the name returned (empty when there was none), to be removed (remove_temp) or
    // put back (put_back).
    std::function<std::string(const temp_file& temp, const std::string& to)> place =
        [](const temp_file&, const std::string&) { return std::string(); };
    // Undoes a place: the old file kept under `kept` takes `to` again, or the new one leaves it
    // when there was none. Failures are ignored.
    std::function<void(const temp_file& temp, const std::string& kept, const std::string& to)>
        put_back = [](const temp_file&, const std::string&, const std::string&) {};
    // Removes a temporary or a kept file; failures are ignored. Once a file's pictures are all
    // in place it is called for each (an empty path where none was kept), and none goes back.
    std::function<void(const std::string& path)> remove_temp = [](const std::string&) {};
    // Whether two open files are one regular file, where the system can tell.
    std::function<bool(file_handle a, file_handle b)> same_file = [](file_handle, file_handle) {
        return false;
    };
    // The standard streams as files of this seam.
    std::function<file_handle()> standard_input = [] { return no_file; };
    std::function<file_handle()> standard_output = [] { return no_file; };
};

// On the way out after a failure, when a further failure has nowhere to go.
inline void close_quietly(const file_system& files, file_handle file) noexcept {
    try {
        files.close(file);
    } catch (...) {
        // The first failure is the one reported.
    }
}

} // namespace fanfoldr
