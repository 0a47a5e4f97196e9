// The world around the program, as one table: every file role of a run against every kind of
// object that can play it, then the conditions of the process (limits, closed streams). Each
// row states the exit status and the message; every run must end within 10 s, create nothing
// outside its scratch directory and leave the source byte for byte as it was. Signals, job
// control and background jobs need a terminal: they are rows of terminal_world_test.cpp.
#include "e2e/harness.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fanfoldr::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

enum class role { source, colour_picture, plain_picture, stem_directory, working_directory };

enum class kind {
    missing,
    empty,
    regular,
    directory,
    fifo_with_other_end,
    fifo_alone,
    socket,
    dev_null,
    dev_full,
    dev_zero,
    link_to_empty,
    link_to_regular,
    link_to_directory,
    link_to_fifo_with_other_end,
    link_to_fifo_alone,
    link_to_socket,
    link_to_dev_null,
    link_to_dev_full,
    link_to_dev_zero,
    dangling_link,
    link_loop,
    hard_link_to_other_role,
    symlink_to_other_role,
    unreadable,
    unwritable,
    deleted,
};
constexpr int kind_count = static_cast<int>(kind::deleted) + 1;

// Where each role lives in the scratch directory: the run is `fanfoldr d/notes` in work/.
const std::map<role, std::string> role_path = {
    {role::source, "work/d/NOTES.TXT"},        {role::colour_picture, "work/d/NOTES.ANS"},
    {role::plain_picture, "work/d/NOTES.ASC"}, {role::stem_directory, "work/d"},
    {role::working_directory, "work"},
};

struct cell {
    role who;
    kind what;
    int status;          // -1: the kind cannot play this role (why says why)
    const char* message; // the report's message; none for a run without one
    const char* why = "";
};

constexpr int cannot = -1;
constexpr const char* access_error = "Path/File access error";

// Every role against every kind; a pair missing here fails TableCoversEveryPair.
const std::vector<cell> table = {
    // The source: anything but a regular file holds nothing to convert (the usage screen);
    // a regular file that cannot be read is refused.
    {role::source, kind::missing, 1, nullptr},
    {role::source, kind::empty, 1, nullptr},
    {role::source, kind::regular, 0, nullptr},
    {role::source, kind::directory, 75, access_error},
    {role::source, kind::fifo_with_other_end, 1, nullptr},
    {role::source, kind::fifo_alone, 1, nullptr},
    {role::source, kind::socket, 1, nullptr},
    {role::source, kind::dev_null, 1, nullptr},
    {role::source, kind::dev_full, 1, nullptr},
    {role::source, kind::dev_zero, 1, nullptr},
    {role::source, kind::link_to_empty, 1, nullptr},
    {role::source, kind::link_to_regular, 0, nullptr},
    {role::source, kind::link_to_directory, 75, access_error},
    {role::source, kind::link_to_fifo_with_other_end, 1, nullptr},
    {role::source, kind::link_to_fifo_alone, 1, nullptr},
    {role::source, kind::link_to_socket, 1, nullptr},
    {role::source, kind::link_to_dev_null, 1, nullptr},
    {role::source, kind::link_to_dev_full, 1, nullptr},
    {role::source, kind::link_to_dev_zero, 1, nullptr},
    {role::source, kind::dangling_link, 1, nullptr},
    {role::source, kind::link_loop, 75, access_error},
    // The source is the colour picture already there: the picture's open would empty it.
    {role::source, kind::hard_link_to_other_role, 75, access_error},
    {role::source, kind::symlink_to_other_role, 75, access_error},
    {role::source, kind::unreadable, 75, access_error},
    {role::source, kind::unwritable, 0, nullptr},
    {role::source, kind::deleted, cannot, nullptr, "deleted is missing, for a file"},

    // The colour picture: replaced when it is a file, written into when it is a device.
    {role::colour_picture, kind::missing, 0, nullptr},
    {role::colour_picture, kind::empty, 0, nullptr},
    {role::colour_picture, kind::regular, 0, nullptr},
    {role::colour_picture, kind::directory, 75, access_error},
    {role::colour_picture, kind::fifo_with_other_end, 0, nullptr},
    {role::colour_picture, kind::fifo_alone, 68, "Device unavailable"},
    {role::colour_picture, kind::socket, 68, "Device unavailable"},
    {role::colour_picture, kind::dev_null, 0, nullptr},
    {role::colour_picture, kind::dev_full, 61, "Disk full"},
    {role::colour_picture, kind::dev_zero, 0, nullptr},
    {role::colour_picture, kind::link_to_empty, 0, nullptr},
    {role::colour_picture, kind::link_to_regular, 0, nullptr},
    {role::colour_picture, kind::link_to_directory, 75, access_error},
    {role::colour_picture, kind::link_to_fifo_with_other_end, 0, nullptr},
    {role::colour_picture, kind::link_to_fifo_alone, 68, "Device unavailable"},
    {role::colour_picture, kind::link_to_socket, 68, "Device unavailable"},
    {role::colour_picture, kind::link_to_dev_null, 0, nullptr},
    {role::colour_picture, kind::link_to_dev_full, 61, "Disk full"},
    {role::colour_picture, kind::link_to_dev_zero, 0, nullptr},
    // The link's target is created, as any new picture would be.
    {role::colour_picture, kind::dangling_link, 0, nullptr},
    {role::colour_picture, kind::link_loop, 75, access_error},
    // Both pictures one file: refused before either is opened.
    {role::colour_picture, kind::hard_link_to_other_role, 75, access_error},
    {role::colour_picture, kind::symlink_to_other_role, 75, access_error},
    {role::colour_picture, kind::unreadable, 0, nullptr},
    {role::colour_picture, kind::unwritable, 75, access_error},
    {role::colour_picture, kind::deleted, cannot, nullptr, "deleted is missing, for a file"},

    // The plain picture, opened after the colour one.
    {role::plain_picture, kind::missing, 0, nullptr},
    {role::plain_picture, kind::empty, 0, nullptr},
    {role::plain_picture, kind::regular, 0, nullptr},
    {role::plain_picture, kind::directory, 75, access_error},
    {role::plain_picture, kind::fifo_with_other_end, 0, nullptr},
    {role::plain_picture, kind::fifo_alone, 68, "Device unavailable"},
    {role::plain_picture, kind::socket, 68, "Device unavailable"},
    {role::plain_picture, kind::dev_null, 0, nullptr},
    {role::plain_picture, kind::dev_full, 61, "Disk full"},
    {role::plain_picture, kind::dev_zero, 0, nullptr},
    {role::plain_picture, kind::link_to_empty, 0, nullptr},
    {role::plain_picture, kind::link_to_regular, 0, nullptr},
    {role::plain_picture, kind::link_to_directory, 75, access_error},
    {role::plain_picture, kind::link_to_fifo_with_other_end, 0, nullptr},
    {role::plain_picture, kind::link_to_fifo_alone, 68, "Device unavailable"},
    {role::plain_picture, kind::link_to_socket, 68, "Device unavailable"},
    {role::plain_picture, kind::link_to_dev_null, 0, nullptr},
    {role::plain_picture, kind::link_to_dev_full, 61, "Disk full"},
    {role::plain_picture, kind::link_to_dev_zero, 0, nullptr},
    {role::plain_picture, kind::dangling_link, 0, nullptr},
    {role::plain_picture, kind::link_loop, 75, access_error},
    {role::plain_picture, kind::hard_link_to_other_role, 75, access_error},
    // A link to a colour picture that its own open creates: refused before it is opened.
    {role::plain_picture, kind::symlink_to_other_role, 75, access_error},
    {role::plain_picture, kind::unreadable, 0, nullptr},
    {role::plain_picture, kind::unwritable, 75, access_error},
    {role::plain_picture, kind::deleted, cannot, nullptr, "deleted is missing, for a file"},

    // The directory of the stem: only a directory that may be searched serves.
    {role::stem_directory, kind::missing, 76, "Path not found"},
    {role::stem_directory, kind::empty, 76, "Path not found"},
    {role::stem_directory, kind::regular, 76, "Path not found"},
    {role::stem_directory, kind::directory, 0, nullptr},
    {role::stem_directory, kind::fifo_with_other_end, 76, "Path not found"},
    {role::stem_directory, kind::fifo_alone, 76, "Path not found"},
    {role::stem_directory, kind::socket, 76, "Path not found"},
    {role::stem_directory, kind::dev_null, 76, "Path not found"},
    {role::stem_directory, kind::dev_full, 76, "Path not found"},
    {role::stem_directory, kind::dev_zero, 76, "Path not found"},
    {role::stem_directory, kind::link_to_empty, 76, "Path not found"},
    {role::stem_directory, kind::link_to_regular, 76, "Path not found"},
    {role::stem_directory, kind::link_to_directory, 0, nullptr},
    {role::stem_directory, kind::link_to_fifo_with_other_end, 76, "Path not found"},
    {role::stem_directory, kind::link_to_fifo_alone, 76, "Path not found"},
    {role::stem_directory, kind::link_to_socket, 76, "Path not found"},
    {role::stem_directory, kind::link_to_dev_null, 76, "Path not found"},
    {role::stem_directory, kind::link_to_dev_full, 76, "Path not found"},
    {role::stem_directory, kind::link_to_dev_zero, 76, "Path not found"},
    {role::stem_directory, kind::dangling_link, 76, "Path not found"},
    {role::stem_directory, kind::link_loop, 75, access_error},
    {role::stem_directory, kind::hard_link_to_other_role, cannot, nullptr,
     "directories have no hard links"},
    // The stem's directory is the working directory: the run converts there.
    {role::stem_directory, kind::symlink_to_other_role, 0, nullptr},
    // Not searchable: the source cannot be looked up.
    {role::stem_directory, kind::unreadable, 75, access_error},
    // The source is found, but no picture can be created beside it.
    {role::stem_directory, kind::unwritable, 75, access_error},
    {role::stem_directory, kind::deleted, cannot, nullptr, "deleted is missing, for a stem"},

    // The working directory is always a directory, entered before the run.
    {role::working_directory, kind::missing, cannot, nullptr, "a run starts somewhere"},
    {role::working_directory, kind::empty, cannot, nullptr, "not a directory"},
    {role::working_directory, kind::regular, cannot, nullptr, "not a directory"},
    {role::working_directory, kind::directory, 0, nullptr},
    {role::working_directory, kind::fifo_with_other_end, cannot, nullptr, "not a directory"},
    {role::working_directory, kind::fifo_alone, cannot, nullptr, "not a directory"},
    {role::working_directory, kind::socket, cannot, nullptr, "not a directory"},
    {role::working_directory, kind::dev_null, cannot, nullptr, "not a directory"},
    {role::working_directory, kind::dev_full, cannot, nullptr, "not a directory"},
    {role::working_directory, kind::dev_zero, cannot, nullptr, "not a directory"},
    {role::working_directory, kind::link_to_empty, cannot, nullptr, "not a directory"},
    {role::working_directory, kind::link_to_regular, cannot, nullptr, "not a directory"},
    // Entered through a link, the working directory is the link's target.
    {role::working_directory, kind::link_to_directory, 0, nullptr},
    {role::working_directory, kind::link_to_fifo_with_other_end, cannot, nullptr,
     "not a directory"},
    {role::working_directory, kind::link_to_fifo_alone, cannot, nullptr, "not a directory"},
    {role::working_directory, kind::link_to_socket, cannot, nullptr, "not a directory"},
    {role::working_directory, kind::link_to_dev_null, cannot, nullptr, "not a directory"},
    {role::working_directory, kind::link_to_dev_full, cannot, nullptr, "not a directory"},
    {role::working_directory, kind::link_to_dev_zero, cannot, nullptr, "not a directory"},
    {role::working_directory, kind::dangling_link, cannot, nullptr, "cannot be entered"},
    {role::working_directory, kind::link_loop, cannot, nullptr, "cannot be entered"},
    {role::working_directory, kind::hard_link_to_other_role, cannot, nullptr,
     "directories have no hard links"},
    {role::working_directory, kind::symlink_to_other_role, cannot, nullptr,
     "the stem's directory is inside it"},
    // Searchable but not readable: only exact names are found, and the stem's "d" is "D".
    {role::working_directory, kind::unreadable, 76, "Path not found"},
    {role::working_directory, kind::unwritable, 0, nullptr},
    // The current directory of C: is gone, so a relative name has no directory.
    {role::working_directory, kind::deleted, 76, "Path not found"},
};

std::string name_of(role who) {
    static const char* const names[] = {"Source", "ColourPicture", "PlainPicture", "StemDirectory",
                                        "WorkingDirectory"};
    return names[static_cast<int>(who)];
}

std::string name_of(kind what) {
    static const char* const names[] = {"Missing",
                                        "Empty",
                                        "Regular",
                                        "Directory",
                                        "FifoWithOtherEnd",
                                        "FifoAlone",
                                        "Socket",
                                        "DevNull",
                                        "DevFull",
                                        "DevZero",
                                        "LinkToEmpty",
                                        "LinkToRegular",
                                        "LinkToDirectory",
                                        "LinkToFifoWithOtherEnd",
                                        "LinkToFifoAlone",
                                        "LinkToSocket",
                                        "LinkToDevNull",
                                        "LinkToDevFull",
                                        "LinkToDevZero",
                                        "DanglingLink",
                                        "LinkLoop",
                                        "HardLinkToOtherRole",
                                        "SymlinkToOtherRole",
                                        "Unreadable",
                                        "Unwritable",
                                        "Deleted"};
    return names[static_cast<int>(what)];
}

// Open ends of FIFOs and bound sockets, held for the length of one run.
struct held_ends {
    std::vector<int> fds;
    held_ends() = default;
    held_ends(const held_ends&) = delete;
    held_ends& operator=(const held_ends&) = delete;
    ~held_ends() {
        for (const int fd : fds) ::close(fd);
    }
};

// A file anyone may read and write, as the unprivileged runs need.
void write_open_file(const fs::path& at, const std::string& bytes) {
    std::ofstream(at, std::ios::binary) << bytes;
    fs::permissions(at, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::group_write | fs::perms::others_read |
                            fs::perms::others_write);
}

void open_to_all(const fs::path& at) {
    ::chmod(at.c_str(), 0666);
}

// A device node like the one at device, or a link to it where nodes cannot be made.
void make_device(const fs::path& at, const char* device) {
    struct stat info {};
    if (::stat(device, &info) == 0 && ::mknod(at.c_str(), S_IFCHR | 0666, info.st_rdev) == 0)
        return open_to_all(at);
    fs::create_symlink(device, at);
}

// Makes the object of a kind at `at`; `held` keeps the other end of a FIFO open. A FIFO's
// other end reads for a picture (the pipe holds the whole small picture) and writes for the
// source.
void make_object(kind what, const fs::path& at, bool as_output, held_ends& held) {
    const fs::path aside = at.parent_path() / ("target-" + at.filename().string());
    auto link_to = [&](kind target) {
        make_object(target, aside, as_output, held);
        fs::create_symlink(aside.filename(), at);
    };
    switch (what) {
    case kind::missing:
    case kind::deleted:
        return;
    case kind::empty:
        write_open_file(at, "");
        return;
    case kind::regular:
        write_open_file(at, std::string(5000, 'o'));
        return;
    case kind::directory:
        fs::create_directory(at);
        fs::permissions(at, fs::perms::all);
        return;
    case kind::fifo_with_other_end:
        ::mkfifo(at.c_str(), 0666);
        open_to_all(at);
        held.fds.push_back(::open(at.c_str(), (as_output ? O_RDONLY : O_RDWR) | O_NONBLOCK));
        return;
    case kind::fifo_alone:
        ::mkfifo(at.c_str(), 0666);
        return open_to_all(at);
    case kind::socket: {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        at.string().copy(address.sun_path, sizeof address.sun_path - 1);
        ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        ::listen(fd, 1);
        held.fds.push_back(fd);
        return open_to_all(at);
    }
    case kind::dev_null:
        make_device(at, "/dev/null");
        return;
    case kind::dev_full:
        make_device(at, "/dev/full");
        return;
    case kind::dev_zero:
        make_device(at, "/dev/zero");
        return;
    case kind::link_to_empty:
        return link_to(kind::empty);
    case kind::link_to_regular:
        return link_to(kind::regular);
    case kind::link_to_directory:
        return link_to(kind::directory);
    case kind::link_to_fifo_with_other_end:
        return link_to(kind::fifo_with_other_end);
    case kind::link_to_fifo_alone:
        return link_to(kind::fifo_alone);
    case kind::link_to_socket:
        return link_to(kind::socket);
    case kind::link_to_dev_null:
        return link_to(kind::dev_null);
    case kind::link_to_dev_full:
        return link_to(kind::dev_full);
    case kind::link_to_dev_zero:
        return link_to(kind::dev_zero);
    case kind::dangling_link:
        fs::create_symlink("nowhere", at);
        return;
    case kind::link_loop:
        fs::create_symlink(at.filename(), at);
        return;
    case kind::hard_link_to_other_role:
    case kind::symlink_to_other_role:
    case kind::unreadable:
    case kind::unwritable:
        return; // made by the row itself: they depend on the role
    }
}

// Entries a run that looked in the wrong place could have made: pictures and sources at the
// top of the file system and in /tmp, where other tests' scratch directories also come and go.
std::set<std::string> stray_candidates() {
    std::set<std::string> found;
    for (const char* place : {"/", "/tmp"}) {
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(place, ignored)) {
            std::string name = entry.path().filename().string();
            std::ranges::transform(name, name.begin(), [](unsigned char c) {
                return static_cast<char>(std::toupper(c));
            });
            if (name.ends_with(".ANS") || name.ends_with(".ASC") || name.ends_with(".TXT"))
                found.insert(entry.path().string());
        }
    }
    return found;
}

struct outcome {
    run_result result;
    std::string fifo_received; // what the reader of a picture FIFO got
    std::set<std::string> strays;
    std::string source_path;           // relative to the scratch directory
    std::optional<std::string> source; // what it held before the run, where there is one
};

bool is_link_to_role(kind what) {
    return what == kind::hard_link_to_other_role || what == kind::symlink_to_other_role;
}

bool is_mode_kind(kind what) {
    return what == kind::unreadable || what == kind::unwritable;
}

// A file of the row: the source holds the text, a picture something older.
void make_file_role(const cell& c, const fs::path& d, held_ends& held, outcome& o) {
    const fs::path at = d / fs::path(role_path.at(c.who)).filename();
    const std::string own = c.who == role::source ? hello : "older";
    if (is_link_to_role(c.what)) {
        // The source is linked to the colour picture, the colour picture to the plain one,
        // and the plain one to the colour picture; only the plain picture's symlink points at
        // a picture still to be made.
        const fs::path other = c.who == role::colour_picture ? d / "NOTES.ASC" : d / "NOTES.ANS";
        const bool other_exists =
            c.who != role::plain_picture || c.what == kind::hard_link_to_other_role;
        if (other_exists) write_open_file(other, own);
        if (c.what == kind::hard_link_to_other_role)
            fs::create_hard_link(other, at);
        else
            fs::create_symlink(other.filename(), at);
        if (c.who == role::source) o.source = hello;
    } else if (is_mode_kind(c.what)) {
        std::ofstream(at, std::ios::binary) << own;
        fs::permissions(at, c.what == kind::unreadable
                                ? fs::perms::owner_write | fs::perms::others_write
                                : fs::perms::owner_read | fs::perms::group_read |
                                      fs::perms::others_read);
        if (c.who == role::source) o.source = hello;
    } else {
        make_object(c.what, at, c.who != role::source, held);
        if (c.who == role::source && (c.what == kind::regular || c.what == kind::link_to_regular))
            o.source = std::string(5000, 'o');
    }
}

// Sets the row up in a fresh scratch directory and runs `fanfoldr d/notes` in work/ as an
// unprivileged user (for whom file modes count).
outcome run_row(const cell& c, const scratch_dir& dir) {
    const fs::path work = dir / "work";
    const fs::path d = work / "d";
    fs::create_directories(d);
    held_ends held;
    outcome o;
    o.source_path = "work/d/NOTES.TXT";
    if (c.who != role::source) {
        dir.write(o.source_path, hello);
        o.source = hello;
    }
    run_options options{.unprivileged = true, .hang_after = 10s};
    options.cwd = "work";
    bool closed_work = false;
    bool closed_d = false;

    switch (c.who) {
    case role::source:
    case role::colour_picture:
    case role::plain_picture:
        make_file_role(c, d, held, o);
        break;
    case role::stem_directory:
        fs::remove_all(d);
        if (c.what == kind::symlink_to_other_role) {
            fs::create_symlink(".", d);
            o.source_path = "work/NOTES.TXT";
        } else if (c.what == kind::link_to_directory) {
            make_object(c.what, d, false, held);
            o.source_path = "work/target-d/NOTES.TXT";
        } else if (c.what == kind::directory || is_mode_kind(c.what)) {
            fs::create_directory(d);
            closed_d = is_mode_kind(c.what);
        } else {
            make_object(c.what, d, false, held);
            o.source.reset();
        }
        if (o.source) dir.write(o.source_path, hello);
        break;
    case role::working_directory:
        if (c.what == kind::link_to_directory) {
            fs::rename(work, dir / "real");
            fs::create_symlink("real", work);
        } else if (c.what == kind::deleted) {
            // The stem's directory is still there beside the one that went.
            options.cwd = "work/gone";
            fs::create_directory(work / "gone");
            options.remove_cwd = true;
        }
        closed_work = is_mode_kind(c.what);
        break;
    }

    fs::permissions(dir.path, fs::perms::all);
    using fs::perms;
    // Unreadable: entered, but not listed (or, for the stem's directory, not even searched);
    // unwritable: read and searched, nothing created.
    const perms shut =
        c.what == kind::unreadable
            ? (c.who == role::working_directory ? perms::owner_all | perms::others_exec
                                                : perms::owner_all)
            : perms::owner_all | perms::others_read | perms::others_exec;
    std::error_code loop;
    if (fs::is_directory(work, loop)) fs::permissions(work, closed_work ? shut : perms::all);
    if (fs::is_directory(d, loop) && !fs::is_symlink(d))
        fs::permissions(d, closed_d ? shut : perms::all);

    const std::set<std::string> before = stray_candidates();
    // Without a working directory the stem has no directory part: nothing relative may be
    // looked for at the top of the file system instead.
    const bool no_cwd = c.who == role::working_directory && c.what == kind::deleted;
    o.result = run(dir, {no_cwd ? "notes" : "d/notes"}, options);
    for (const std::string& name : stray_candidates())
        if (!before.contains(name)) o.strays.insert(name);
    const bool picture = c.who == role::colour_picture || c.who == role::plain_picture;
    if (picture && !held.fds.empty()) {
        char buffer[4096];
        for (ssize_t n; (n = ::read(held.fds.front(), buffer, sizeof buffer)) > 0;)
            o.fifo_received.append(buffer, static_cast<std::size_t>(n));
    }
    return o;
}

TEST(EnvironmentTable, TableCoversEveryPair) {
    std::set<std::pair<int, int>> seen;
    for (const cell& c : table)
        EXPECT_TRUE(seen.insert({static_cast<int>(c.who), static_cast<int>(c.what)}).second)
            << name_of(c.who) << " " << name_of(c.what) << " twice";
    for (int r = 0; r <= static_cast<int>(role::working_directory); ++r)
        for (int k = 0; k < kind_count; ++k)
            EXPECT_TRUE(seen.contains({r, k})) << "no row for " << name_of(static_cast<role>(r))
                                               << " " << name_of(static_cast<kind>(k));
}

void PrintTo(const cell& c, std::ostream* out) {
    *out << name_of(c.who) << name_of(c.what);
}

class FileRole : public ::testing::TestWithParam<cell> {};

TEST_P(FileRole, EndsWithItsStatusAndTouchesNothingElse) {
    const cell& c = GetParam();
    scratch_dir dir;
    const outcome o = run_row(c, dir);
    ASSERT_NE(o.result.status, hung) << "the run did not end within 10 s";
    expect_ending(o.result, c.status, c.message);
    EXPECT_TRUE(o.strays.empty()) << "created outside the scratch directory: " << *o.strays.begin();
    const bool picture = c.who == role::colour_picture || c.who == role::plain_picture;
    if (picture &&
        (c.what == kind::fifo_with_other_end || c.what == kind::link_to_fifo_with_other_end)) {
        const std::size_t expected = c.who == role::colour_picture ? hello_ans : hello_asc;
        EXPECT_EQ(o.fifo_received.size(), expected) << "what the FIFO's reader received";
    }
    if (o.source) {
        std::error_code ignored;
        fs::permissions(dir / o.source_path, fs::perms::owner_read, fs::perm_options::add, ignored);
        EXPECT_TRUE(dir.read(o.source_path) == *o.source) << "the source changed";
    }
}

std::vector<cell> playable_cells() {
    std::vector<cell> cells;
    std::ranges::copy_if(table, std::back_inserter(cells),
                         [](const cell& c) { return c.status != cannot; });
    return cells;
}

INSTANTIATE_TEST_SUITE_P(Matrix, FileRole, ::testing::ValuesIn(playable_cells()),
                         [](const auto& info) {
                             return name_of(info.param.who) + name_of(info.param.what);
                         });

// Pictures that are one file are refused before either is opened for writing, so both keep
// what they held; when the colour picture's open makes the file a link of the plain picture
// points to, the plain picture is never opened and the new colour picture stays empty.
TEST(PicturesThatAreOneFile, EveryFileStaysAsItWas) {
    for (const bool hard : {true, false}) {
        scratch_dir dir;
        dir.write("NOTES.TXT", hello);
        dir.write("NOTES.ANS", "older");
        if (hard)
            fs::create_hard_link(dir / "NOTES.ANS", dir / "NOTES.ASC");
        else
            fs::create_symlink("NOTES.ANS", dir / "NOTES.ASC");
        const run_result r = run(dir, {"notes"});
        EXPECT_EQ(r.status, 75) << hard;
        EXPECT_EQ(dir.read("NOTES.ANS"), "older") << hard;
        EXPECT_EQ(dir.read("NOTES.TXT"), hello);
    }
    scratch_dir dir;
    dir.write("NOTES.TXT", hello);
    fs::create_symlink("NOTES.ANS", dir / "NOTES.ASC");
    const run_result r = run(dir, {"notes"});
    EXPECT_EQ(r.status, 75);
    EXPECT_TRUE(is_report(r.out, access_error)) << r.out;
    EXPECT_EQ(dir.read("NOTES.ANS"), "");
}

// Past the pipe's capacity a picture must wait for its reader, not fail.
TEST(PictureFifo, ASlowReaderGetsTheWholePicture) {
    scratch_dir dir;
    dir.write("NOTES.TXT", lines(3000, "a line of text"));
    ASSERT_EQ(::mkfifo((dir / "NOTES.ASC").c_str(), 0666), 0);
    const int reader = ::open((dir / "NOTES.ASC").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::string received;
    std::atomic<bool> done{false};
    std::thread drain([&] {
        char buffer[4096];
        while (!done) {
            std::this_thread::sleep_for(2ms);
            const ssize_t n = ::read(reader, buffer, sizeof buffer);
            if (n > 0) received.append(buffer, static_cast<std::size_t>(n));
        }
        for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;)
            received.append(buffer, static_cast<std::size_t>(n));
    });
    const run_result r = run(dir, {"notes"}, {.hang_after = 30s});
    done = true;
    drain.join();
    ::close(reader);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(received.size(), converted(3000).asc);
}

// Conditions of the process rather than of a file: each row states its status and message.
struct process_row {
    const char* name;
    std::string source;
    run_options options;
    int status;
    const char* message;
    std::vector<std::pair<std::string, long>> sizes; // pictures and their sizes afterwards
};

std::vector<process_row> process_rows() {
    const std::string many = lines(40, "some text");
    const long ans = converted(40).ans;
    const long asc = converted(40).asc;
    return {
        // The limit is a full disk; each picture keeps what fitted.
        {"FileSizeLimit",
         many,
         {.limits = {{RLIMIT_FSIZE, 1024}}},
         61,
         "Disk full",
         {{"NOTES.ANS", 1024}, {"NOTES.ASC", 1024}}},
        // Standard streams take 0 to 2, and the probe, the source and each picture need one
        // more. With only the three, the loader cannot open the libraries: no run at all.
        {"FourDescriptors",
         many,
         {.limits = {{RLIMIT_NOFILE, 4}}},
         67,
         "Too many files",
         {{"NOTES.ANS", -1}, {"NOTES.ASC", -1}}},
        {"FiveDescriptors",
         many,
         {.limits = {{RLIMIT_NOFILE, 5}}},
         67,
         "Too many files",
         {{"NOTES.ANS", 0}, {"NOTES.ASC", -1}}},
        {"SixDescriptors",
         many,
         {.limits = {{RLIMIT_NOFILE, 6}}},
         0,
         nullptr,
         {{"NOTES.ANS", ans}, {"NOTES.ASC", asc}}},
        // A closed stream is held by /dev/null, so no picture takes its number.
        {"StandardInputClosed",
         many,
         {.closed = {0}},
         0,
         nullptr,
         {{"NOTES.ANS", ans}, {"NOTES.ASC", asc}}},
        {"StandardOutputClosed",
         many,
         {.closed = {1}},
         0,
         nullptr,
         {{"NOTES.ANS", ans}, {"NOTES.ASC", asc}}},
        {"StandardErrorClosed",
         many,
         {.closed = {2}},
         0,
         nullptr,
         {{"NOTES.ANS", ans}, {"NOTES.ASC", asc}}},
        {"StandardOutputClosedReportLost",
         "\x1a",
         {.closed = {1}},
         62,
         nullptr,
         {{"NOTES.ANS", stopped_after(0).ans}, {"NOTES.ASC", stopped_after(0).asc}}},
    };
}

void PrintTo(const process_row& c, std::ostream* out) {
    *out << c.name;
}

class ProcessCondition : public ::testing::TestWithParam<process_row> {};

TEST_P(ProcessCondition, EndsWithItsStatus) {
    const process_row& c = GetParam();
    // The sanitizers' runtime opens files of its own, and reports falsely without them.
    const bool few_descriptors = std::ranges::any_of(
        c.options.limits, [](const auto& limit) { return limit.first == RLIMIT_NOFILE; });
    if (sanitized() && few_descriptors) GTEST_SKIP() << "the sanitizers need descriptors";
    // Valgrind cannot start under such limits, and its log takes the number of a closed
    // standard stream, so the program would write into the log.
    if (valgrind_logs() && (!c.options.limits.empty() || !c.options.closed.empty()))
        GTEST_SKIP() << "a condition of valgrind's process, not the program's";
    scratch_dir dir;
    dir.write("NOTES.TXT", c.source);
    run_options options = c.options;
    options.hang_after = 10s;
    const run_result r = run(dir, {"notes"}, options);
    ASSERT_NE(r.status, hung) << "the run did not end within 10 s";
    expect_ending(r, c.status, c.message);
    expect_sizes(dir, c.sizes);
    EXPECT_TRUE(dir.read("NOTES.TXT") == c.source) << "the source changed";
}

INSTANTIATE_TEST_SUITE_P(Rows, ProcessCondition, ::testing::ValuesIn(process_rows()),
                         [](const auto& info) { return std::string(info.param.name); });

// Address-space limits from well below the lowest at which main runs up to where the run
// converts: below it the loader gives up (127, before any of the program runs); from it on,
// every run converts or ends with "Out of memory" and its report, never otherwise.
TEST(AddressSpaceSweep, EveryLimitEndsWithAReportOrAConversion) {
    // The sanitizers reserve terabytes of address space.
    if (sanitized()) GTEST_SKIP() << "a sanitized binary cannot run under a small address space";
    if (valgrind_logs()) GTEST_SKIP() << "valgrind cannot start under such limits";
    const std::string source = lines(40, "some text");
    std::optional<rlim_t> lowest_main;
    int conversions_in_a_row = 0;
    for (rlim_t kib = 2048; kib <= 64 * 1024 && conversions_in_a_row < 32; kib += 8) {
        SCOPED_TRACE(::testing::Message() << "limit " << kib << " KiB");
        scratch_dir dir;
        dir.write("NOTES.TXT", source);
        const run_result r = run(dir, {"notes"}, {.limits = {{RLIMIT_AS, kib * 1024}}});
        ASSERT_NE(r.status, hung);
        if (r.status == 127 && !lowest_main) continue;
        if (!lowest_main) lowest_main = kib;
        conversions_in_a_row = r.status == 0 ? conversions_in_a_row + 1 : 0;
        if (r.status == 0) {
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(fs::file_size(dir / "NOTES.ASC"), converted(40).asc);
        } else {
            // Out of memory, and its report whole even where malloc gives nothing at all.
            ASSERT_EQ(r.status, 7) << r.out;
            EXPECT_TRUE(is_report(r.out, "Out of memory")) << r.out;
        }
        EXPECT_TRUE(dir.read("NOTES.TXT") == source);
    }
    ASSERT_TRUE(lowest_main.has_value()) << "main never ran";
    EXPECT_EQ(conversions_in_a_row, 32) << "no limit converted";
}

// A line longer than the memory the run may have: what it takes is bounded by what a paper line
// shows, not by the line, when it wraps and when it is cut, in characters of one cell and of two.
TEST(AddressSpace, ALineLongerThanTheMemoryAllowedStillConverts) {
    if (sanitized()) GTEST_SKIP() << "a sanitized binary cannot run under a small address space";
    if (valgrind_logs()) GTEST_SKIP() << "valgrind cannot start under such limits";
    const std::size_t length = 24u << 20;
    std::string cjk;
    while (cjk.size() < length)
        cjk += "\xe6\xbc\xa2"
               "a"; // a wide character, then a narrow one
    for (const std::string& line : {std::string(length, 'x'), cjk}) {
        for (const std::vector<std::string>& options :
             {std::vector<std::string>{"--truncate"}, std::vector<std::string>{},
              std::vector<std::string>{"--output-encoding=utf-8"}}) {
            SCOPED_TRACE(options.empty() ? std::string("wrapped") : options[0]);
            scratch_dir dir;
            dir.write("long.txt", line + "\n");
            std::vector<std::string> args = options;
            args.insert(args.end(), {"--quiet", "--", "long.txt"});
            const run_result r = run(dir, args, {.limits = {{RLIMIT_AS, rlim_t{20} << 20}}});
            EXPECT_EQ(r.status, 0) << r.err;
        }
    }
}

} // namespace
} // namespace fanfoldr::e2e
