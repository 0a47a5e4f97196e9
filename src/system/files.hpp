// The file system as the program sees it, the same on every operating system. Each system's
// implementation turns its own failures into run errors through its own table, told which step
// of the run asked; nothing of the system's types or error codes crosses this line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace fanfoldr {

// What the program was doing when the system said no; one failure can mean different things.
enum class io_step {
    probe,         // looking at the source, and at names, before the run
    open_source,   // opening the source for reading
    create_output, // opening a picture for writing
    read,          // reading the source
    write,         // writing or flushing a picture
    close,         // closing a file
};

enum class open_mode {
    read,   // the source: read only, and the open itself never waits
    create, // a picture: write only, created, or emptied in place (its identity stays)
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
};

// An open file; the implementation decides what the number means.
using file_handle = std::intptr_t;
inline constexpr file_handle no_file = -1;

// What a lookup found in a directory: the system's path to use, which is the entry's own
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

// A new file being written under a name of its own, until it takes the place of another.
struct temp_file {
    std::string path;
    file_handle file = no_file;
};

// Drives are letters 'A' to 'Z'; 0 is the drive a name without a drive prefix is on.
//
// A call that fails throws the run error of its implementation's table for the given step.
// Where a missing name is an answer rather than a failure, the result says so instead: at the
// probe step for `look` and `open`, and always for `lookup`.
struct file_system {
    std::function<bool(char drive)> drive_exists;
    // Empty when the drive has no current directory.
    std::function<std::optional<drive_directory>(char drive)> current_directory;
    std::function<std::string(char drive)> root_directory;
    // The entry of `directory` that `part` names: the exact spelling first, else an entry that
    // the system takes as the same name.
    std::function<found_entry(const std::string& directory, std::string_view part)> lookup;
    std::function<std::optional<file_info>(const std::string& path, io_step step)> look;
    std::function<std::optional<file_handle>(const std::string& path, open_mode mode, io_step step)>
        open;
    std::function<file_info(file_handle file, io_step step)> info;
    // At most `size` bytes; 0 only at the end of the data.
    std::function<std::size_t(file_handle file, char* buffer, std::size_t size)> read;
    // All of the bytes, or a run error.
    std::function<void(file_handle file, const char* bytes, std::size_t size)> write;
    // The handle is released even when the close fails.
    std::function<void(file_handle file)> close;

    // For pictures replaced whole, which the option command line writes. The name a path's
    // symbolic links lead to, through every link, whether or not a file is there.
    std::function<std::string(const std::string& path)> resolve_links;
    // A new file of a unique name in the directory of `beside`, open for writing, with the
    // permissions of the file at `beside` when there is one. It is removed if a fatal signal
    // ends the process before it is renamed or removed.
    std::function<temp_file(const std::string& beside)> create_temp;
    // Puts the closed file `from` in place of `to` in one step.
    std::function<void(const std::string& from, const std::string& to)> rename;
    // Removes a file that create_temp made; failures are ignored.
    std::function<void(const std::string& path)> remove_temp;
    // The standard streams as files of this seam.
    std::function<file_handle()> standard_input;
    std::function<file_handle()> standard_output;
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
