/*
 * Checks the DOS file name rules at two depths. The table and the byte loop hand a name and a
 * current directory to check_outcome, which turns the result of check_dos_name into text, so the
 * exact message is compared and no file_system is involved. The DosNameLookup tests run
 * resolve_dos_name over real files in a scratch directory and look at the path, the error number
 * or the log of calls. Both halves use name_of_length to put a full path exactly at the limit of
 * 129 characters or one past it.
 */
#include "names/dos_names.hpp"

#include "base/run_error.hpp"
#include "support/fault_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

namespace fanfoldr {
namespace {

constexpr std::string_view accepted = "accepted";

// "accepted", or the message the check ends the run with, on a system whose one drive is C:.
std::string check_outcome(std::string_view name, std::string_view below_root) {
    // Both calls sit inside the try, so an error from reading the drive counts as an outcome just
    // like one from the check itself.
    try {
        const char drive = dos_drive(name);
        // The second argument says whether the drive exists; a name without a drive gives 0 and
        // counts as present. The comparison knows the capital letter alone, so the rows typed with
        // c: depend on dos_drive giving C for them.
        check_dos_name(name, drive == 0 || drive == 'C', below_root);
        return std::string(accepted);
    } catch (const run_error& e) {
        return e.what();
    }
}

// A relative name of exactly `length` characters (at least 5) whose parts all keep to 8.3.
std::string name_of_length(std::size_t length) {
    std::string name;
    while (length - name.size() > 12) {
        // A part takes 9 characters with its separator, or fewer so that 5 stay for the last name.
        // For a length of 13 it is min(9, 8) = 8, seven D and a backslash, and 5 remain; a full 9
        // would leave 4, which is .TXT without a base.
        const std::size_t part = std::min<std::size_t>(9, length - name.size() - 5);
        name += std::string(part - 1, 'D') + '\\';
    }
    // At most 12 characters remain here, so one to eight N precede the extension. A length under 4
    // would wrap the unsigned count to a huge value.
    return name + std::string(length - name.size() - 4, 'N') + ".TXT";
}

// Directory parts of twelve characters each, "DIRECTOR.Y01\" and on.
std::string twelves(int count) {
    // The width holds for counts up to 10, while i has one digit: a part and its separator are 13
    // characters, so twelves(9) is 117 long.
    std::string parts;
    for (int i = 0; i < count; ++i) parts += "DIRECTOR.Y0" + std::to_string(i) + "\\";
    return parts;
}

// Current directories below the root.
const std::string root = "";
const std::string home = "HOME";
// 39 characters, with blanks, dots and a long part: the current directory only counts.
const std::string wd40 = "srv/with blanks.and.dots/longdirectory1";

// The names own their text because rows build them by joining strings. The expected text is a view
// and must point at something that outlives the tests, as the constants here do.
struct check_case {
    std::string name;
    std::string below_root;
    std::string_view expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// check_case; without it a failing row would be shown as raw bytes.
void PrintTo(const check_case& c, std::ostream* os) {
    *os << '"' << c.name << "\" in /" << c.below_root;
}

class DosNameCheck : public ::testing::TestWithParam<check_case> {};

TEST_P(DosNameCheck, JudgesTheTypedName) {
    const check_case& c = GetParam();
    EXPECT_EQ(check_outcome(c.name, c.below_root), c.expected);
}

constexpr std::string_view bad = "Bad file name";
constexpr std::string_view no_device = "Device unavailable";
constexpr std::string_view no_path = "Path not found";

// The D: rows fix the order of the checks. A fault in the name's form comes first (D:NO*.TXT),
// then the missing drive of a relative name, even one of 200 characters, then the length, and last
// the missing drive of an absolute name. With wd40 the limit works out as 3 + 39 + 1 + 86 = 129,
// so 87 is one too many.
INSTANTIATE_TEST_SUITE_P(
    Table, DosNameCheck,
    ::testing::Values(
        // 8.3 and the cut of a long base: it lends its rest to the extension.
        check_case{"NOTES.TXT", home, accepted}, check_case{"ABCDEFGH.TXT", home, accepted},
        check_case{"ABCDEFGHI.TXT", home, bad}, check_case{"DOCS\\ABCDEFGHI.TXT", home, bad},
        check_case{"DIRECTORY\\NOTES.TXT", home, accepted},
        check_case{"LONGDIRECTORYNAME\\NOTES.TXT", home, accepted},
        check_case{"DIRECTORY.X\\NOTES.TXT", home, bad}, check_case{"NOTES.TEXT", home, accepted},
        check_case{"A.B.TXT", home, bad}, check_case{"DOCS/NOTES.TXT", home, accepted},
        // Empty parts.
        check_case{"NOTES\\.TXT", home, bad}, check_case{"NOTES\\", home, bad},
        check_case{"NOTES/", home, bad}, check_case{"\\.TXT", home, bad},
        check_case{"C:.TXT", home, bad}, check_case{"C:", home, bad}, check_case{"", home, bad},
        check_case{"\\", home, bad}, check_case{"DOCS\\\\NOTES.TXT", home, bad},
        // Wildcards, control bytes and a colon out of place.
        check_case{"NO*.TXT", home, bad}, check_case{"NOTE?.TXT", home, bad},
        check_case{"*.TXT", home, bad}, check_case{"NO\tTES.TXT", home, bad},
        check_case{"NOTES:.TXT", home, bad}, check_case{"C:NO:TES.TXT", home, bad},
        check_case{"C::NOTES.TXT", home, bad},
        // Devices; the reserved names of other systems are ordinary files.
        check_case{"LPT1:.TXT", home, bad}, check_case{"KYBD:X.TXT", home, bad},
        check_case{"PIPE:.TXT", home, bad}, check_case{"COM2:", home, bad},
        check_case{"CON.TXT", home, accepted}, check_case{"NUL.TXT", home, accepted},
        check_case{"PRN.TXT", home, accepted}, check_case{"AUX.TXT", home, accepted},
        check_case{"LPT1.TXT", home, accepted}, check_case{"COM1\\X.TXT", home, accepted},
        // Drives: C: only.
        check_case{"C:NOTES.TXT", home, accepted}, check_case{"c:NOTES.TXT", home, accepted},
        check_case{"C:\\NOTES.TXT", home, accepted}, check_case{"c:/TMP/NOTES.TXT", home, accepted},
        check_case{"D:NOTES.TXT", home, no_device}, check_case{"a:NOTES.TXT", home, no_device},
        check_case{"D:\\NOTES.TXT", home, no_path}, check_case{"D:/DOCS/NOTES.TXT", home, no_path},
        check_case{"D:NO*.TXT", home, bad}, check_case{"D:" + name_of_length(200), home, no_device},
        // Full path "C:\" + working directory + "\" + name, or "C:" + an absolute name.
        check_case{name_of_length(86), wd40, accepted}, check_case{name_of_length(87), wd40, bad},
        check_case{"\\" + name_of_length(126), wd40, accepted},
        check_case{"\\" + name_of_length(127), wd40, bad},
        check_case{"C:\\" + name_of_length(126), wd40, accepted},
        check_case{"C:\\" + name_of_length(127), wd40, bad},
        check_case{"C:" + name_of_length(86), wd40, accepted},
        check_case{"C:" + name_of_length(87), wd40, bad},
        check_case{"D:\\" + name_of_length(127), wd40, bad},
        // Directory parts of twelve characters, an 8.3 name whole, at 129 and 130 bytes: "C:\",
        // nine such parts and their separators, and the name.
        check_case{"\\" + twelves(9) + "NAME1.TXT", root, accepted},
        check_case{"\\" + twelves(9) + "NAME12.TXT", root, bad},
        check_case{twelves(6) + "NNNN.TXT", wd40, accepted},
        check_case{twelves(6) + "NNNNN.TXT", wd40, bad},
        check_case{name_of_length(126), root, accepted}, check_case{name_of_length(127), root, bad},
        // The cut's dot counts: 126 characters typed, 127 after the cut.
        check_case{"DIRECTORY\\" + name_of_length(116), root, bad},
        check_case{"DIRECTOR\\" + name_of_length(117), root, accepted}));

TEST(DosNameCheckBytes, EveryByteIsJudgedAlike) {
    const std::string_view excluded = "\"+,:;<=>[]|*?";
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        // These three would split the name instead of being judged as a character of it: NO.ES.TXT
        // has two dots, and a separator makes two parts.
        if (c == '.' || c == '\\' || c == '/') continue;
        const std::string name = std::string("NO") + c + "ES.TXT";
        // The range test uses b, not c: where char is signed, byte 0x80 becomes -128 and would
        // wrongly count as a control byte. Blank, 0x7F and the bytes from 0x80 up are expected to
        // pass.
        const bool refused = b < 0x20 || excluded.find(c) != std::string_view::npos;
        EXPECT_EQ(check_outcome(name, home), refused ? bad : accepted) << "byte " << b;
    }
}

// Lookup through the real Linux file system in a scratch directory that stands in for the
// working directory; every system call is counted.
class DosNameLookup : public ::testing::Test {
  protected:
    std::string at(const std::string& relative) const { return dir + "/" + relative; }
    void make_file(const std::string& relative) { std::ofstream(at(relative)) << "x"; }
    void make_dir(const std::string& relative) { std::filesystem::create_directory(at(relative)); }

    // Gives 0 when nothing is thrown, which covers a name whose last part does not exist as well
    // as one that was found.
    int error_of(std::string_view name) {
        try {
            resolve_dos_name(files, name);
        } catch (const run_error& e) {
            return e.number();
        }
        return 0;
    }
    // Must stay declared before dir and files, since members are initialised in this order and
    // both are made from it.
    testing::fault_files calls;
    const std::string dir = calls.path.string();
    const file_system files = calls.seam();
};

TEST_F(DosNameLookup, FindsAnySpellingOfTheName) {
    for (const std::string spelling : {"notes.txt", "Notes.TXT", "NOTES.TXT", "nOtEs.TxT"}) {
        make_file(spelling);
        const resolved_name r = resolve_dos_name(files, "NOTES.TXT");
        EXPECT_TRUE(r.kind.has_value()) << spelling;
        EXPECT_EQ(r.path, at(spelling));
        // Linux keeps spellings that differ in case as separate files, so one left behind would
        // also match in the next pass and the path found would be uncertain.
        std::filesystem::remove(at(spelling));
    }
}

TEST_F(DosNameLookup, DirectoryPartsMatchIgnoringCase) {
    make_dir("Docs");
    make_dir("Docs/old");
    make_file("Docs/old/Notes.txt");
    for (const char* name : {"DOCS\\OLD\\NOTES.TXT", "DOCS/OLD/NOTES.TXT", "Docs\\old/notes.txt"}) {
        const resolved_name r = resolve_dos_name(files, name);
        EXPECT_TRUE(r.kind.has_value()) << name;
        EXPECT_EQ(r.path, at("Docs/old/Notes.txt")) << name;
    }
}

TEST_F(DosNameLookup, MissingLastPartKeepsTheTypedSpellingAndCreatesNothing) {
    make_dir("Docs");
    make_file("Docs/notes.txt");
    // The path joins two spellings: the directory as it is on disk, Docs, and the missing last
    // part as typed. The neighbour notes.txt differs in its extension and must not match.
    const resolved_name r = resolve_dos_name(files, "DOCS\\NOTES.ANS");
    EXPECT_FALSE(r.kind.has_value());
    EXPECT_EQ(r.path, at("Docs/NOTES.ANS"));
    EXPECT_FALSE(std::filesystem::exists(r.path));
}

TEST_F(DosNameLookup, MissingOrNonDirectoryPartIsPathNotFound) {
    make_file("plain");
    make_dir("Docs");
    EXPECT_EQ(error_of("NODIR\\NOTES.TXT"), err::path_not_found);
    EXPECT_EQ(error_of("DOCS\\NODIR\\NOTES.TXT"), err::path_not_found);
    EXPECT_EQ(error_of("PLAIN\\NOTES.TXT"), err::path_not_found);
    EXPECT_EQ(error_of("plain\\NOTES.TXT"), err::path_not_found);
}

TEST_F(DosNameLookup, DriveAndAbsoluteNames) {
    make_file("notes.txt");
    std::string backslashed = dir;
    std::ranges::replace(backslashed, '/', '\\');
    for (const std::string& name : {std::string("C:NOTES.TXT"), std::string("c:notes.txt"),
                                    "C:" + dir + "/NOTES.TXT", backslashed + "\\NOTES.TXT"}) {
        const resolved_name r = resolve_dos_name(files, name);
        EXPECT_TRUE(r.kind.has_value()) << name;
        EXPECT_EQ(r.path, at("notes.txt")) << name;
    }
    // The same split as in the table: on a missing drive a relative name ends with one error and
    // an absolute name with another.
    EXPECT_EQ(error_of("D:NOTES.TXT"), err::device_unavailable);
    EXPECT_EQ(error_of("D:" + dir + "/NOTES.TXT"), err::path_not_found);
}

TEST_F(DosNameLookup, LongFullPathIsRefusedBeforeAnyLookup) {
    // "C:\" + the working directory without its leading "/" + "\" + the name.
    const std::size_t room = 129 - 3 - (dir.size() - 1) - 1;
    EXPECT_EQ(error_of(name_of_length(room + 1)), err::bad_file_name);
    // Must come before the next call, which does reach the file system and would fill the log.
    EXPECT_TRUE(calls.log.empty());
    // Exactly at the limit the name passes the length check, and the lookup then fails on its
    // first directory of D's. This needs room above 12, as a shorter name has no directory part
    // and would give 0.
    EXPECT_EQ(error_of(name_of_length(room)), err::path_not_found);
}

} // namespace
} // namespace fanfoldr
