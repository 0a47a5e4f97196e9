// The Windows file system behind the seam, on real files in a scratch directory under Wine.
#include "system/windows/files.hpp"

#include "base/run_error.hpp"
#include "system/windows/oem_text.hpp"
#include "system/windows/wide_names.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace fanfoldr {
namespace {

TEST(ReservedDeviceNames, AreTheDevicesWithAnyExtension) {
    for (const char* name : {"CON", "con", "Nul.txt", "AUX.ANS", "PRN", "COM1", "com9.asc", "LPT1",
                             "LPT9.TXT", "CON .TXT", "NUL.TXT.BAK", "CONIN$", "conout$.txt"})
        EXPECT_TRUE(is_reserved_device_name(name)) << name;
    for (const char* name : {"CONS", "CONX.TXT", "NULL", "COM0", "COM10", "LPT", "LPT0.TXT", "XCON",
                             "NOTES.CON", "COMA", "CONIN", "CONOUT$X", ""})
        EXPECT_FALSE(is_reserved_device_name(name)) << name;
}

TEST(FileIdentity, WithoutAVolumeSerialAFileOfOneNameIsToldByItsFinalPath) {
    const std::wstring a = L"\\\\?\\Z:\\dev\\shm\\NOTES.TXT";
    const std::wstring b = L"\\\\?\\Z:\\run\\user\\NOTES.ASC";
    // A serial says which volume: the index alone decides.
    EXPECT_EQ(identity_of(7, 5, 1, a), identity_of(7, 5, 1, b));
    EXPECT_NE(identity_of(7, 5, 1, a), identity_of(8, 5, 1, a));
    // No serial: one index on two volumes is two files, one path is one file.
    EXPECT_NE(identity_of(0, 5, 1, a), identity_of(0, 5, 1, b));
    EXPECT_EQ(identity_of(0, 5, 1, a), identity_of(0, 5, 1, a));
    EXPECT_NE(identity_of(0, 5, 1, a), identity_of(0, 6, 1, a));
    // Hard links have paths of their own, so the index stays the judge; so it does where the
    // system gives no path.
    EXPECT_EQ(identity_of(0, 5, 2, a), identity_of(0, 5, 2, b));
    EXPECT_EQ(identity_of(0, 5, 1, L""), identity_of(0, 5, 1, L""));
    // A path's volume never passes for a serial.
    EXPECT_NE(identity_of(0, 5, 1, a).volume >> 32, 0u);
}

// A fresh directory under the temporary folder, made the current one for the test.
class WindowsFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH];
        ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
        dir = std::wstring(temp) + L"ff" + std::to_wstring(GetCurrentProcessId()) + L"_" +
              std::to_wstring(GetTickCount64());
        ASSERT_TRUE(CreateDirectoryW(dir.c_str(), nullptr));
        wchar_t cwd[MAX_PATH];
        GetCurrentDirectoryW(MAX_PATH, cwd);
        old_cwd = cwd;
        ASSERT_TRUE(SetCurrentDirectoryW(dir.c_str()));
    }
    void TearDown() override {
        SetCurrentDirectoryW(old_cwd.c_str());
        for (const wchar_t* name :
             {L"NOTES.TXT", L"NOTES.ASC", L"notes.asc", L"LINK.TXT", L"RO.ASC", L"SUB\\X.TXT",
              L"\u00e9t\u00e9.asc", L"\u03a9.asc"}) {
            const std::wstring path = dir + L"\\" + name;
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(path.c_str());
        }
        RemoveDirectoryW((dir + L"\\SUB").c_str());
        RemoveDirectoryW(dir.c_str());
    }
    static void write(const wchar_t* name, const std::string& bytes) {
        HANDLE file = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD done = 0;
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
        CloseHandle(file);
    }
    static int run_error_of(const std::function<void()>& call) {
        try {
            call();
        } catch (const run_error& e) {
            return e.number();
        }
        return 0;
    }

    std::wstring dir;
    std::wstring old_cwd;
    file_system files = windows_file_system();
};

TEST_F(WindowsFiles, DrivesAndTheCurrentDirectoryAreTheSystems) {
    EXPECT_TRUE(files.drive_exists(0));
    EXPECT_TRUE(files.drive_exists('c'));
    EXPECT_FALSE(files.drive_exists('Q'));
    const auto current = files.current_directory(0);
    ASSERT_TRUE(current);
    // Below the root, without the drive and the separators at either end.
    std::string expected = cp437_from_utf16(dir);
    expected.erase(0, 3);
    EXPECT_EQ(current->below_root, expected);
    EXPECT_EQ(files.root_directory('z'), "Z:\\");
}

TEST_F(WindowsFiles, LookupFindsNamesInAnyCaseAndTellsTheirKind) {
    write(L"NOTES.TXT", "text");
    CreateDirectoryW(L"SUB", nullptr);
    const auto current = files.current_directory(0);
    ASSERT_TRUE(current);
    EXPECT_EQ(files.find_entry(current->path, "notes.txt").kind, file_kind::regular);
    EXPECT_EQ(files.find_entry(current->path, "sub").kind, file_kind::directory);
    EXPECT_FALSE(files.find_entry(current->path, "MISSING.TXT").kind);
    EXPECT_FALSE(files.find_entry(current->path + "NODIR", "X.TXT").kind);
    EXPECT_EQ(files.find_entry(current->path, "CON.TXT").kind, file_kind::other);
    EXPECT_EQ(files.find_entry(current->path, "nul").kind, file_kind::other);
}

TEST_F(WindowsFiles, LookTellsLengthAndIdentityAndTwoNamesOfOneFileAreOne) {
    write(L"NOTES.TXT", "some text");
    ASSERT_TRUE(CreateHardLinkW(L"LINK.TXT", L"NOTES.TXT", nullptr));
    write(L"NOTES.ASC", "other");
    const auto notes = files.path_info("NOTES.TXT", io_step::probe);
    const auto link = files.path_info("link.txt", io_step::probe);
    const auto other = files.path_info("NOTES.ASC", io_step::probe);
    ASSERT_TRUE(notes && link && other);
    EXPECT_EQ(notes->kind, file_kind::regular);
    EXPECT_EQ(notes->length, 9u);
    EXPECT_EQ(notes->identity, link->identity);
    EXPECT_NE(notes->identity, other->identity);
    EXPECT_FALSE(files.path_info("MISSING.TXT", io_step::probe));
    EXPECT_EQ(run_error_of([&] { files.path_info("MISSING.TXT", io_step::create_output); }),
              err::path_not_found);
    // A device is looked at by its name only.
    const auto device = files.path_info("CON.TXT", io_step::probe);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->kind, file_kind::other);
}

TEST_F(WindowsFiles, APictureIsEmptiedInPlaceAndKeepsItsName) {
    write(L"notes.asc", std::string(5000, '#'));
    const auto file = files.open("NOTES.ASC", open_mode::create, io_step::create_output);
    ASSERT_TRUE(file);
    // The open alone leaves it as it was, for the run to see what it is first.
    EXPECT_EQ(files.handle_info(*file, io_step::create_output).length, 5000u);
    files.truncate(*file, io_step::create_output);
    files.write(*file, "new", 3);
    EXPECT_EQ(files.handle_info(*file, io_step::create_output).length, 3u);
    files.close(*file);
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(L"NOTES.ASC", &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    FindClose(search);
    EXPECT_EQ(std::wstring(found.cFileName), L"notes.asc");
    EXPECT_EQ(found.nFileSizeLow, 3u);
}

TEST_F(WindowsFiles, TheSourceIsReadToItsEnd) {
    write(L"NOTES.TXT", "abcdef");
    const auto file = files.open("notes.txt", open_mode::read, io_step::open_source);
    ASSERT_TRUE(file);
    char buffer[4];
    EXPECT_EQ(files.read(*file, buffer, sizeof buffer), 4u);
    EXPECT_EQ(files.read(*file, buffer, sizeof buffer), 2u);
    EXPECT_EQ(files.read(*file, buffer, sizeof buffer), 0u);
    files.close(*file);
    EXPECT_FALSE(files.open("MISSING.TXT", open_mode::read, io_step::probe));
    EXPECT_EQ(
        run_error_of([&] { files.open("MISSING.TXT", open_mode::read, io_step::open_source); }),
        err::file_not_found);
}

TEST_F(WindowsFiles, RefusalsGiveTheRunErrorsOfTheTable) {
    write(L"RO.ASC", "older");
    SetFileAttributesW(L"RO.ASC", FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(run_error_of([&] { files.check_writable("RO.ASC", io_step::create_output); }),
              err::path_file_access_error);
    files.check_writable("NOTES.ASC", io_step::create_output); // none there: nothing to refuse
    write(L"NOTES.TXT", "text");
    // Another program holding the source without sharing: the picture's reader is refused.
    HANDLE held = CreateFileW(L"NOTES.TXT", GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(run_error_of([&] { files.open("NOTES.TXT", open_mode::read, io_step::probe); }),
              err::permission_denied);
    // Looking needs no access, so the holder does not stand in the way.
    EXPECT_TRUE(files.path_info("NOTES.TXT", io_step::probe));
    CloseHandle(held);
    EXPECT_EQ(run_error_of(
                  [&] { files.open("NODIR\\X.ASC", open_mode::create, io_step::create_output); }),
              err::path_not_found);
}

// Each file system speaks one spelling of names in every call: the option command line's UTF-8
// in the judging, the temporary and its rename alike, as the command tail's code page 437 does.
TEST_F(WindowsFiles, EveryCallTakesTheNamesInTheFileSystemsOwnSpelling) {
    const file_system utf8 = windows_file_system(name_text::utf8);
    write(L"\u00e9t\u00e9.asc", "older");
    SetFileAttributesW(L"\u00e9t\u00e9.asc", FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(
        run_error_of([&] { utf8.check_writable("\xc3\xa9t\xc3\xa9.asc", io_step::create_output); }),
        err::path_file_access_error);
    EXPECT_EQ(run_error_of([&] { files.check_writable("\x82t\x82.asc", io_step::create_output); }),
              err::path_file_access_error);
    for (const auto& [names, target] :
         {std::pair{&utf8, std::string("\xce\xa9.asc")},
          std::pair{static_cast<const file_system*>(&files), std::string("\x82t\x82.asc")}}) {
        if (names == &files) SetFileAttributesW(L"\u00e9t\u00e9.asc", FILE_ATTRIBUTE_NORMAL);
        const std::string beside = names->resolve_links(target);
        const temp_file temp = names->create_temp(beside, 0666);
        names->write(temp.file, "new", 3);
        names->close(temp.file);
        names->remove_temp(names->place(temp, beside));
        const auto placed = names->path_info(target, io_step::probe);
        ASSERT_TRUE(placed) << target;
        EXPECT_EQ(placed->length, 3u) << target;
    }
}

// A replaced picture keeps the old one's attributes; the old one is kept until the run says,
// and can take its name back. A picture held without delete sharing, or read-only, is refused
// before anything is written.
TEST_F(WindowsFiles, APictureIsReplacedWithItsAttributesAndCanBePutBack) {
    const file_system utf8 = windows_file_system(name_text::utf8);
    write(L"NOTES.ASC", "older");
    SetFileAttributesW(L"NOTES.ASC", FILE_ATTRIBUTE_HIDDEN);
    const std::string target = utf8.resolve_links("NOTES.ASC");
    utf8.check_replaceable(target, io_step::create_output);
    const auto replace = [&](const std::string& bytes) {
        temp_file temp = utf8.create_temp(target, 0666);
        utf8.write(temp.file, bytes.data(), bytes.size());
        utf8.name_temp(temp);
        utf8.close(temp.file);
        return std::pair{temp, utf8.place(temp, target)};
    };
    const auto [first, kept] = replace("new");
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(utf8.path_info(target, io_step::probe)->length, 3u);
    EXPECT_NE(GetFileAttributesW(L"NOTES.ASC") & FILE_ATTRIBUTE_HIDDEN, 0u);
    utf8.put_back(first, kept, target);
    EXPECT_EQ(utf8.path_info(target, io_step::probe)->length, 5u);
    EXPECT_FALSE(utf8.path_info(kept, io_step::probe));

    HANDLE held = CreateFileW(L"NOTES.ASC", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_NE(run_error_of([&] { utf8.check_replaceable(target, io_step::create_output); }), 0);
    CloseHandle(held);
    SetFileAttributesW(L"NOTES.ASC", FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(run_error_of([&] { utf8.check_replaceable(target, io_step::create_output); }),
              err::path_file_access_error);
}

// A temporary whose name holds another file by the time it is put in place is refused: only
// the file the run made takes a picture's place.
TEST_F(WindowsFiles, OnlyTheFileTheRunMadeTakesThePicturesPlace) {
    const file_system utf8 = windows_file_system(name_text::utf8);
    write(L"NOTES.ASC", "older");
    const std::string target = utf8.resolve_links("NOTES.ASC");
    const temp_file temp = utf8.create_temp(target, 0666);
    utf8.write(temp.file, "new", 3);
    utf8.close(temp.file);
    const std::wstring name = utf16_from_utf8(temp.path);
    write(L"LINK.TXT", "swapped");
    ASSERT_TRUE(MoveFileExW(L"LINK.TXT", name.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(run_error_of([&] { utf8.place(temp, target); }), err::path_file_access_error);
    EXPECT_EQ(utf8.path_info(target, io_step::probe)->length, 5u);
    utf8.remove_temp(temp.path);
}

} // namespace
} // namespace fanfoldr
