// A file's source and all its pictures, for both ways in, from the first look at their names to
// the last close: what each name leads to is judged once before anything is written, each
// picture takes its place in one of three ways, and the set is either committed or aborted.
// Nothing else compares file identities or decides how a picture is replaced.
#pragma once

#include "paper/io_block.hpp"
#include "paper/output_file.hpp"
#include "paper/writer.hpp"
#include "system/files.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace fanfoldr {

// How a picture takes its place.
enum class placing {
    emptied,  // opened as it is and emptied in place: its identity, mode and links stay (the
              // command tail's run)
    replaced, // written whole under a name of its own, then put in place of the old one
    as_is,    // a device or a pipe: written into as it is
};

enum class picture_kind { ans, asc, page, image, document };
inline constexpr std::size_t picture_kinds = 5;

// Where a picture goes, and how.
struct picture_target {
    std::string path; // empty for a picture the run does not make
    placing how = placing::replaced;
    std::optional<file_identity> old; // the file the name leads to, when it is replaced
    temp_file temp;                   // a replaced picture's file until it takes the name
    std::string name;                 // as the run built it, for its messages
};

struct file_identity_hash {
    std::size_t operator()(const file_identity& identity) const noexcept {
        return std::hash<std::uint64_t>{}(identity.index * 0x9E3779B97F4A7C15u ^ identity.volume);
    }
};

// What the run's other files are, for each file's pictures to be judged against: the files
// named on the command line, and the pictures of the files before. Sets, since every picture of
// a run of many files is looked up in them.
struct run_files {
    // Where a name of no directory is, so that two names of one file compare equal (see
    // file_system::resolve_links).
    std::string working_directory;
    std::unordered_set<file_identity, file_identity_hash> sources;
    // Each other FILE's name through its links (one not there yet, or no regular file): a
    // picture of that name would be read, or lost, by that FILE's own conversion.
    std::unordered_set<std::string> source_paths;
    // The pictures of the files before, by name and by the file each name led to.
    std::unordered_set<std::string> picture_paths;
    std::unordered_set<file_identity, file_identity_hash> picture_files;
};

// The files of the run that are there to be read.
run_files look_at_sources(const file_system& files, const std::vector<std::string>& names);

struct picture_set {
    explicit picture_set(const file_system& files) : files(files) {}
    picture_set(const picture_set&) = delete;
    picture_set& operator=(const picture_set&) = delete;
    ~picture_set();

    const file_system& files;
    // The source as the option command line reads it; the command tail's run reads it through
    // `paper.source`, which then holds it.
    file_handle source = no_file;
    file_info source_info;
    paper_files paper; // the command tail's reader, and the colour and plain pictures
    output_file page;  // the web page
    output_file image;
    output_file document; // the PDF
    std::array<picture_target, picture_kinds> targets;
    // The colour picture's bytes as written, for the image drawn from it.
    std::string kept_ans;
    // A FILE drawn a page an image: the image's name by the names rule, which the pages' names
    // are made from (page_image_name), and each page's image under a name of its own until the
    // pages are counted and their names judged.
    std::string paged_image;
    std::vector<picture_target> page_images;
    // The target being judged, opened or put in place, while that is under way: one of
    // `targets`, or from picture_kinds on one of `page_images`.
    std::optional<std::size_t> busy;

    output_file& out(picture_kind kind);
};

// The command tail's files: the source found at `source_path` and the two pictures of the DOS
// names, each opened and emptied in place once none of the three is another of them.
void open_in_place(picture_set& set, const std::string& source_path, const std::string& ans_name,
                   const std::string& asc_name, const io_blocks& blocks);

// The option command line's source: a file read to its end, or standard input for "-".
void open_source_stream(picture_set& set, const std::string& file);

// The pictures that have a name in `names` (ans, asc, page, image, document; an empty name is a
// picture not made), each replaced whole, or written as it is when the name leads to a device.
// Refused before anything is written: a picture that is the source, two pictures that are one
// file, a directory, a replacement the system would refuse (check_replaceable). `keep_ans`
// keeps the colour picture's bytes for the image, which a device cannot. A picture that another
// file of `run` has or is leaves the set unopened, and its index is the result; else the
// pictures join `run`.
std::optional<std::size_t> open_replaced(picture_set& set,
                                         const std::array<std::string, picture_kinds>& names,
                                         bool keep_ans, run_files& run, const io_blocks& blocks);

// One picture to standard output, the others discarded (nothing is made for them); refused when
// standard output is the source.
void open_to_stdout(picture_set& set, picture_kind chosen, const io_blocks& blocks);

// A page's image, kept under a name of its own beside the FILE's image name until the pages are
// counted; as private as the source, which is still open.
void add_page_image(picture_set& set, std::string_view png, const io_blocks& blocks);

// Once the pages are counted: each page's image takes the name page_image_name gives it, judged as
// open_replaced judges a picture's (a directory, a device, the source or another picture of the
// FILE refused) before any picture takes its name. A page image that another file of `run` has
// or is leaves the names untaken, and its index is the result; else the images join `run`.
std::optional<std::size_t> name_page_images(picture_set& set, run_files& run);

// Every file closed, the source first, so that a failed close is the run's failure; the
// pictures still under names of their own keep them, and those of no name stay open until they
// take their names.
void close_pictures(picture_set& set);
void close_image(picture_set& set);

// Every replaced picture takes its name, then those still open close; when one cannot, those
// in place give way to the old ones again, so that the file's pictures are all new or all old.
void commit_pictures(picture_set& set);

// The name of the picture that a failure came from; nothing for one at the source, or at a
// picture that has no name of its own (standard output).
std::optional<std::string> failed_picture(picture_set& set);

// After a failure: every file closed quietly, keeping what was handed over; every temporary
// removed.
void abort_pictures(picture_set& set) noexcept;

} // namespace fanfoldr
