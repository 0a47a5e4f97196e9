/*
 * Runs the option command line in-process against files held in memory, then compares its status,
 * its error text and the pictures it left. A test puts its sources into the harness's file map,
 * and each run builds a new platform around that map, so files and collected error text carry over
 * from one run to the next on the same harness. Expected sizes rest on plain picture lines of 81
 * bytes, with one edge line above the text and one below.
 */
#include "base/run_error.hpp"
#include "driver/option_run.hpp"
#include "support/memory_files.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace fanfoldr {
namespace {

using testing::memory_files;

const std::string hello = "Hello\r\nWorld\r\n";

struct option_harness {
    memory_files fs;
    std::string err;
    // When set, a picture write fails with a full disk once this many bytes have gone.
    std::optional<std::size_t> disk_room;
    // Changes the file seam of the run, after the harness has set it up.
    std::function<void(file_system&)> adjust = [](file_system&) {};

    // The write wrapper goes in before adjust is called, so a test's fault can wrap or replace any
    // seam function, the limited write included.
    int run(const std::vector<std::string>& args) {
        platform os;
        os.files = fs.seam();
        os.write_stderr = [this](std::string_view line) { err += line; };
        // A copy of the original write, taken before the member is overwritten; the wrapper must
        // forward to this one and not to itself.
        const auto write = os.files.write;
        os.files.write = [this, write](file_handle file, const char* bytes, std::size_t size) {
            // The sum is checked before anything is forwarded, so a refused block adds no bytes.
            // With room for 500, a 64-byte write after 436 bytes still fits, and after 437 it
            // fails.
            if (disk_room && fs.written + size > *disk_room) raise_run_error(err::disk_full);
            write(file, bytes, size);
        };
        adjust(os.files);
        return run_option_command(os, args, "9.9", {.input = 64, .output = 64});
    }

    std::vector<std::string> names() const {
        std::vector<std::string> all;
        for (const auto& [name, content] : fs.files) all.push_back(name);
        return all;
    }
};

TEST(OptionRun, EachFileInTurnAndTheFirstFailureIsTheStatus) {
    option_harness h;
    h.fs.files["/work/a.txt"] = hello;
    h.fs.files["/work/c.TXT"] = hello;
    // The missing second file must not keep the third from being converted. The new pictures take
    // the case of their source's extension: .TXT gives .ANS and .ASC.
    const int status = h.run({"--", "/work/a.txt", "/work/b.txt", "/work/c.TXT"});
    EXPECT_EQ(status, err::file_not_found);
    EXPECT_EQ(h.err, "fanfoldr: /work/b.txt: File not found\n");
    EXPECT_EQ(h.names(), (std::vector<std::string>{"/work/a.ans", "/work/a.asc", "/work/a.txt",
                                                   "/work/c.ANS", "/work/c.ASC", "/work/c.TXT"}));
    // Two text lines and two edges: 4 * 81 = 324.
    EXPECT_EQ(h.fs.files["/work/c.ASC"].size(), 324u);
    EXPECT_TRUE(h.fs.open_handles.empty());
}

TEST(OptionRun, AFailedWriteLeavesTheOldPicturesAndNoTemporary) {
    option_harness h;
    // At 69 characters to a paper line, 2000 fill 29 lines, so even the plain picture would need
    // (29 + 2 + 2) * 81 = 2673 bytes, far beyond the room of 500.
    h.fs.files["/work/a.txt"] = std::string(2000, 'x') + "\r\n" + hello;
    h.fs.files["/work/a.ans"] = "old colour";
    h.fs.files["/work/a.asc"] = "old plain";
    h.disk_room = 500;
    EXPECT_EQ(h.run({"--quiet", "/work/a.txt"}), err::disk_full);
    EXPECT_EQ(h.err, "fanfoldr: /work/a.txt: /work/a.ans: Disk full\n");
    EXPECT_EQ(h.names(), (std::vector<std::string>{"/work/a.ans", "/work/a.asc", "/work/a.txt"}));
    EXPECT_EQ(h.fs.files["/work/a.ans"], "old colour");
    EXPECT_EQ(h.fs.files["/work/a.asc"], "old plain");
    EXPECT_TRUE(h.fs.open_handles.empty());
}

TEST(OptionRun, StdoutGetsOnlyTheChosenPictureAndTruncationGoesToStderr) {
    // Cut rather than wrapped, the 70-character line takes one paper line, so each size is that of
    // two text lines plus one more: 529 bytes in colour, 405 plain.
    for (const auto& [choice, size] :
         // The colour picture of the option run has no prologue line: 17 bytes fewer.
         {std::pair{"ans", std::size_t{437 + 109 - 17}}, std::pair{"asc", std::size_t{324 + 81}}}) {
        option_harness h;
        h.fs.files["/work/a.txt"] = std::string(70, 'x') + "\r\n" + hello;
        EXPECT_EQ(h.run({std::string("--stdout=") + choice, "--truncate", "/work/a.txt"}), 0);
        EXPECT_EQ(h.fs.files["<stdout>"].size(), size) << choice;
        EXPECT_EQ(h.err, "fanfoldr: /work/a.txt: 1 line was truncated\n");
        // The two entries are the source and "<stdout>", which the map holds like a file.
        EXPECT_EQ(h.fs.files.size(), 2u) << "no picture file made";
    }
}

TEST(OptionRun, ALongLineWrapsOntoTheNextPaperLineAndNothingIsCounted) {
    option_harness h;
    h.fs.files["/work/a.txt"] = std::string(70, 'x') + "\r\n" + hello;
    EXPECT_EQ(h.run({"--stdout=asc", "/work/a.txt"}), 0);
    EXPECT_EQ(h.fs.files["<stdout>"].size(), 324u + 2 * 81);
    // Skips the top edge, the first paper line and the 5 characters before the text. Of 70
    // characters 69 fit above, leaving one x and then blanks.
    EXPECT_EQ(h.fs.files["<stdout>"].substr(2 * 81 + 5, 2), "x ");
    EXPECT_EQ(h.err, "");
}

// Where a failure came from is in its line: the source alone, or the source and the picture.
TEST(OptionRun, AFailureAtAPictureNamesThePicture) {
    struct fault_case {
        const char* name;
        std::function<void(file_system&)> fault;
        std::string err;
    };
    const fault_case cases[] = {
        {"SourceRead",
         [](file_system& f) {
             // The return type is spelled out because the body returns no value from which it
             // could be deduced.
             f.read = [](file_handle, char*, std::size_t) -> std::size_t {
                 raise_run_error(err::device_io_error);
             };
         },
         "fanfoldr: /work/a.txt: Device I/O error\n"},
        {"TemporaryOfThePlainPicture",
         [](file_system& f) {
             // The capture copies the working function before it is replaced, so the colour
             // picture still gets its temporary.
             f.create_temp = [create = f.create_temp](const std::string& path, std::uint32_t like) {
                 if (path.ends_with(".asc")) raise_run_error(err::path_file_access_error);
                 return create(path, like);
             };
         },
         "fanfoldr: /work/a.txt: /work/a.asc: Path/File access error\n"},
        {"CloseOfAPicture",
         [](file_system& f) {
             // The count starts at 0 whenever the fault is applied. It ties this case to the order
             // of closes: the second one in the run must be the colour picture's.
             f.close = [close = f.close, calls = 0](file_handle file) mutable {
                 // Closes for real before failing, so the handle is released even when an error is
                 // reported.
                 close(file);
                 if (++calls == 2) raise_run_error(err::device_io_error);
             };
         },
         "fanfoldr: /work/a.txt: /work/a.ans: Device I/O error\n"},
        {"NamingOfTheColourPicturesFile",
         [](file_system& f) {
             // A picture of no name until its place is taken, where the old one is given a
             // name of its own first: its directory gone meanwhile.
             f.create_temp = [create = f.create_temp](const std::string& path, std::uint32_t like) {
                 temp_file temp = create(path, like);
                 if (path.ends_with(".ans")) temp.path.clear();
                 return temp;
             };
             f.name_temp = [](temp_file&) { raise_run_error(err::path_not_found); };
         },
         "fanfoldr: /work/a.txt: /work/a.ans: Path not found\n"},
        {"PlacingOfThePlainPicture",
         [](file_system& f) {
             f.place = [place = f.place](const temp_file& temp, const std::string& to) {
                 if (to.ends_with(".asc")) raise_run_error(err::permission_denied);
                 return place(temp, to);
             };
         },
         "fanfoldr: /work/a.txt: /work/a.asc: Permission denied\n"},
    };
    for (const fault_case& c : cases) {
        option_harness h;
        h.fs.files["/work/a.txt"] = hello;
        // An old colour picture makes placing the new one a replacement, which the naming case
        // depends on.
        h.fs.files["/work/a.ans"] = "old colour";
        h.adjust = c.fault;
        EXPECT_NE(h.run({"--", "/work/a.txt"}), 0) << c.name;
        EXPECT_EQ(h.err, c.err) << c.name;
    }
}

TEST(OptionRun, UsageErrorsAndAMissingOutputDirectoryWriteNothing) {
    option_harness h;
    h.fs.files["/work/a.txt"] = hello;
    // The shortened option name is accepted as the column option, so the complaint is about the
    // value 0.
    EXPECT_EQ(h.run({"--colum=0", "/work/a.txt"}), 1);
    EXPECT_EQ(h.err, "fanfoldr: invalid column '0' (a number from 1 to 32767)\n"
                     "Try 'fanfoldr --help' for more information.\n");
    // Error text accumulates over the runs of one harness and has to be emptied before the next
    // comparison.
    h.err.clear();
    EXPECT_EQ(h.run({"--output-dir=/none", "/work/a.txt"}), err::path_not_found);
    EXPECT_EQ(h.err, "fanfoldr: /none: Path not found\n");
    EXPECT_EQ(h.fs.files.size(), 1u);
    h.err.clear();
    // A file below /out is what makes that directory exist here; /none had none.
    h.fs.files["/out/keep"] = "";
    EXPECT_EQ(h.run({"--output-dir=/out", "/work/a.txt"}), 0);
    EXPECT_EQ(h.fs.files["/out/a.asc"].size(), 324u);
}

} // namespace
} // namespace fanfoldr
