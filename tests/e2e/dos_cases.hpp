// The DOS tail's cases of files and streams that the Linux binary and fanfoldr.exe share: each
// sets up a scratch directory, runs the program and names the report, the exit status and
// which files exist with which sizes; the source must stay as it was.
#pragma once

#include "e2e/harness.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace fanfoldr::e2e {

struct dos_case {
    const char* name;
    std::string source;                          // NOTES.TXT, written first when not empty
    std::function<void(const scratch_dir&)> set; // then the situation itself
    std::vector<std::string> args;
    run_options options;
    int status;
    const char* message; // the report's message; none for a run that ends without one
    std::vector<std::pair<std::string, long>> sizes;
};

inline void PrintTo(const dos_case& c, std::ostream* out) {
    *out << c.name;
}

inline std::vector<dos_case> shared_dos_cases() {
    namespace fs = std::filesystem;
    const auto nothing = [](const scratch_dir&) {};
    return {
        {"OutputLinkedToDevFull",
         lines(10, "some text"),
         [](const scratch_dir& d) { fs::create_symlink("/dev/full", d / "NOTES.ASC"); },
         {"notes"},
         {},
         61,
         "Disk full",
         // The picture that did not fail receives every byte handed to it.
         {{"NOTES.ANS", converted(10).ans}}},
        {"PlainPictureIsADirectory",
         hello,
         [](const scratch_dir& d) {
             d.write("NOTES.ANS", "older colour");
             fs::create_directory(d / "NOTES.ASC");
         },
         {"notes"},
         {},
         75,
         "Path/File access error",
         {{"NOTES.ANS", 12}}},
        // One device may take both pictures: nothing of either is lost by it.
        {"BothPicturesLinkedToDevNull",
         hello,
         [](const scratch_dir& d) {
             fs::create_symlink("/dev/null", d / "NOTES.ANS");
             fs::create_symlink("/dev/null", d / "NOTES.ASC");
         },
         {"notes"},
         {},
         0,
         nullptr,
         {}},
        {"DirectoryNamedLikeThePicture",
         hello,
         [](const scratch_dir& d) { fs::create_directory(d / "NOTES.ANS"); },
         {"notes"},
         {},
         75,
         "Path/File access error",
         {{"NOTES.ASC", absent}}},
        {"SourceIsADirectory",
         "",
         [](const scratch_dir& d) { fs::create_directory(d / "NOTES.TXT"); },
         {"notes"},
         {},
         75,
         "Path/File access error",
         {{"NOTES.ANS", absent}, {"NOTES.ASC", absent}}},
        {"MissingDirectory",
         hello,
         nothing,
         {"nodir\\notes"},
         {},
         76,
         "Path not found",
         {{"NOTES.ANS", absent}, {"NODIR", absent}}},
        {"SourceIsAFifo",
         "",
         [](const scratch_dir& d) { ::mkfifo((d / "NOTES.TXT").c_str(), 0644); },
         {"notes"},
         {},
         1,
         nullptr,
         {{"NOTES.ANS", absent}, {"NOTES.ASC", absent}}},
        {"SourceIsDevZeroThroughALink",
         "",
         [](const scratch_dir& d) { fs::create_symlink("/dev/zero", d / "NOTES.TXT"); },
         {"notes"},
         {},
         1,
         nullptr,
         {{"NOTES.ANS", absent}, {"NOTES.ASC", absent}}},
        {"PictureHardLinkedToTheSource",
         hello,
         [](const scratch_dir& d) { fs::create_hard_link(d / "NOTES.TXT", d / "notes.asc"); },
         {"notes"},
         {},
         75,
         "Path/File access error",
         {{"NOTES.ANS", absent}}},
        {"FirstByteIsTheEndMark",
         "\x1a" + hello,
         nothing,
         {"notes"},
         {},
         62,
         "Input past end of file",
         {{"NOTES.ANS", stopped_after(0).ans}, {"NOTES.ASC", stopped_after(0).asc}}},
        // No terminal and no standard streams at all: the pictures must not take the place of
        // standard output, and nothing may wait.
        {"NoStreamsConverts",
         hello,
         nothing,
         {"notes"},
         {.closed = {0, 1, 2}},
         0,
         nullptr,
         {{"NOTES.ANS", hello_ans}, {"NOTES.ASC", hello_asc}}},
        // The report cannot be written (a closed pipe): the files are closed all the same.
        {"ReportIntoAClosedPipe",
         "\x1a",
         nothing,
         {"notes"},
         {.closed_pipe = true},
         62,
         nullptr,
         {{"NOTES.ANS", stopped_after(0).ans}, {"NOTES.ASC", stopped_after(0).asc}}},
    };
}

} // namespace fanfoldr::e2e
