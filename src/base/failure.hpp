// What went wrong when the system said no, in the program's own words, the same on every system.
// Each system's table turns its own codes into these; what they mean for the run depends on the
// step it happened at, and is decided above the seam, once.
#pragma once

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

enum class failure {
    not_found,      // no file of that name
    path_not_found, // a directory part is missing, or is not a directory
    bad_name,       // a name the system cannot take: too long, or with a character it refuses
    access_denied,  // no right to it, or not a kind of file that can be opened that way
    read_only,      // a read-only file system or a write-protected disk
    busy,           // held by someone else: shared, locked, running, or it would block
    no_space,       // the disk or the quota is full
    too_large,      // beyond the size a file may have
    too_many_open,  // no descriptor or handle left
    no_memory,
    no_device,    // the device or the drive is not there
    not_ready,    // a drive without its disk, a device that does not answer
    media,        // a disk that cannot be read as one
    write_fault,  // the device failed while writing
    out_of_paper, // a printer
    other,
};

// Where the failure happened: a disk that is not ready is not the same as a printer that is not.
enum class device_kind { disk, other };

} // namespace fanfoldr
