// Every call of the Windows file layer that an option run makes fails once, in turn, under Wine:
// whatever fails, a file's pictures are all new or all old, and no temporary is left. So too
// when Ctrl-C ends the run as a picture is put in place.
#include "base/run_error.hpp"
#include "driver/option_run.hpp"
#include "system/windows/console_io.hpp"
#include "system/windows/files.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace fanfoldr {
namespace {

struct fault_count {
    std::size_t calls = 0;
    std::size_t fail_at = 0; // 0: none fails
    bool fail() { return ++calls == fail_at; }
};

// Each call counted, and the chosen one failing as a device would; a failed close still
// releases its handle, as the seam promises.
template <class Call> auto counted(Call call, fault_count& count) {
    return [call, &count](auto&&... args) {
        if (count.fail()) raise_run_error(err::device_io_error);
        return call(std::forward<decltype(args)>(args)...);
    };
}

file_system faulting(const file_system& real, fault_count& count) {
    file_system files = real;
    files.path_info = counted(real.path_info, count);
    files.open = counted(real.open, count);
    files.handle_info = counted(real.handle_info, count);
    files.read = counted(real.read, count);
    files.write = counted(real.write, count);
    files.close = [close = real.close, &count](file_handle file) {
        close(file);
        if (count.fail()) raise_run_error(err::device_io_error);
    };
    files.resolve_links = counted(real.resolve_links, count);
    files.check_replaceable = counted(real.check_replaceable, count);
    files.create_temp = counted(real.create_temp, count);
    files.name_temp = counted(real.name_temp, count);
    files.place = counted(real.place, count);
    return files;
}

std::optional<std::string> read_file(const std::wstring& name) {
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    std::string bytes;
    char block[4096];
    DWORD got = 0;
    while (ReadFile(file, block, sizeof block, &got, nullptr) && got > 0) bytes.append(block, got);
    CloseHandle(file);
    return bytes;
}

void write_file(const std::wstring& name, const std::string& bytes) {
    HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD done = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
    CloseHandle(file);
}

std::vector<std::wstring> entries() {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(L"*", &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

class WindowsOptionFaultLoop : public ::testing::Test {
  protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH];
        // A death test's child runs the test again from its start, in its parent's directory.
        if (GetEnvironmentVariableW(directory_variable, temp, MAX_PATH) > 0) {
            dir = temp;
            child = true;
        } else {
            ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
            dir = std::wstring(temp) + L"ffloop" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                  std::to_wstring(GetTickCount64());
            ASSERT_TRUE(CreateDirectoryW(dir.c_str(), nullptr));
            SetEnvironmentVariableW(directory_variable, dir.c_str());
        }
        wchar_t cwd[MAX_PATH];
        GetCurrentDirectoryW(MAX_PATH, cwd);
        old_cwd = cwd;
        ASSERT_TRUE(SetCurrentDirectoryW(dir.c_str()));
    }
    void TearDown() override {
        SetEnvironmentVariableW(directory_variable, nullptr);
        clear();
        SetCurrentDirectoryW(old_cwd.c_str());
        RemoveDirectoryW(dir.c_str());
    }
    static void clear() {
        for (const std::wstring& name : entries()) DeleteFileW(name.c_str());
    }
    static void prepare() {
        clear();
        write_file(L"a.txt", "First line\r\nsecond line\r\n");
        write_file(L"b.txt", "Another file\r\n");
        write_file(L"a.ans", "old colour");
        write_file(L"a.html", "old page");
        write_file(L"b.asc", "old plain");
    }
    static int run(fault_count& count, std::string& err) {
        return run(faulting(windows_file_system(name_text::utf8), count), err);
    }
    static int run(const file_system& files, std::string& err) {
        platform os;
        os.files = files;
        os.path_separators = "\\/:";
        os.write_stderr = [&err](std::string_view line) { err += line; };
        return run_option_command(os, {"--quiet", "--html", "--", "a.txt", "b.txt"}, "9.9",
                                  {.input = 64, .output = 64});
    }

    static constexpr const wchar_t* directory_variable = L"FANFOLDR_LOOP_DIRECTORY";
    std::wstring dir;
    std::wstring old_cwd;
    bool child = false;
};

TEST_F(WindowsOptionFaultLoop, NoFailedCallLeavesAMixedFileOrATemporary) {
    const std::map<std::wstring, std::vector<std::wstring>> pictures = {
        {L"a.txt", {L"a.ans", L"a.asc", L"a.html"}}, {L"b.txt", {L"b.ans", L"b.asc", L"b.html"}}};
    std::map<std::wstring, std::optional<std::string>> old;
    std::map<std::wstring, std::optional<std::string>> fresh;
    fault_count reference;
    prepare();
    for (const auto& [file, names] : pictures)
        for (const std::wstring& name : names) old[name] = read_file(name);
    std::string err;
    ASSERT_EQ(run(reference, err), 0) << err;
    for (const auto& [file, names] : pictures)
        for (const std::wstring& name : names) fresh[name] = read_file(name);
    ASSERT_GT(reference.calls, 20u);

    for (std::size_t k = 1; k <= reference.calls; ++k) {
        SCOPED_TRACE(::testing::Message() << "call " << k << " of " << reference.calls);
        prepare();
        fault_count count{0, k};
        err.clear();
        const int status = run(count, err);
        for (const auto& [file, names] : pictures) {
            std::size_t news = 0;
            for (const std::wstring& name : names) {
                const std::optional<std::string> now = read_file(name);
                news += now == fresh[name] ? 1 : 0;
                EXPECT_TRUE(now == fresh[name] || now == old[name]);
            }
            EXPECT_TRUE(news == 0 || news == names.size()) << news << " new";
            // A look that may fail without harm (at the run's other files) still converts.
            if (status == 0) {
                EXPECT_EQ(news, names.size()) << err;
            }
        }
        for (const std::wstring& name : entries())
            EXPECT_NE(name.rfind(L".fanfoldr-", 0), 0u) << "a temporary is left";
        if (::testing::Test::HasFailure()) return; // one failing case says enough
    }
}

// Ctrl-C (Wine raises no Ctrl-Break for a whole console) raised just before the k-th picture of the
// run is put in place, its temporary closed: the run ends as Windows ends it, a file already done
// keeps its new pictures, the file being placed gets all its old ones back, and no temporary or
// kept picture stays.
struct control_case {
    const char* name;
    DWORD event;
    std::size_t at_place; // a.txt's pictures are the first three placed, b.txt's the next
};

void PrintTo(const control_case& c, std::ostream* out) {
    *out << c.name;
}

class WindowsControlEvent : public WindowsOptionFaultLoop,
                            public ::testing::WithParamInterface<control_case> {
  protected:
    [[noreturn]] static void run_until_the_event(const control_case& c);
};

// The console of the child alone takes the event, which its handlers then meet on a thread of
// their own while the run waits at the rename.
void WindowsControlEvent::run_until_the_event(const control_case& c) {
    FreeConsole();
    AllocConsole();
    SetConsoleCtrlHandler(nullptr, FALSE);
    install_console_restore();
    file_system files = windows_file_system(name_text::utf8);
    std::size_t placed = 0;
    files.place = [place = files.place, &placed, c](const temp_file& temp, const std::string& to) {
        if (++placed == c.at_place) {
            if (!GenerateConsoleCtrlEvent(c.event, 0)) std::exit(3);
            // A bound only: the handlers end the process long before.
            Sleep(30000);
        }
        return place(temp, to);
    };
    std::string err;
    std::exit(run(files, err) == 0 ? 0 : 2);
}

TEST_P(WindowsControlEvent, EndsTheRunWithEachFileAllNewOrAllOldAndNoTemporary) {
    const control_case& c = GetParam();
    const std::vector<std::wstring> names_a = {L"a.ans", L"a.asc", L"a.html"};
    const std::vector<std::wstring> names_b = {L"b.ans", L"b.asc", L"b.html"};
    std::map<std::wstring, std::optional<std::string>> old;
    std::map<std::wstring, std::optional<std::string>> fresh;
    if (!child) {
        prepare();
        for (const auto* names : {&names_a, &names_b})
            for (const std::wstring& name : *names) old[name] = read_file(name);
        std::string err;
        fault_count none;
        ASSERT_EQ(run(none, err), 0) << err;
        for (const auto* names : {&names_a, &names_b})
            for (const std::wstring& name : *names) fresh[name] = read_file(name);
    }
    prepare();
    EXPECT_EXIT(run_until_the_event(c), ::testing::ExitedWithCode(static_cast<int>(0xC000013A)),
                "");
    const auto state = [&](const std::wstring& name) {
        const std::optional<std::string> now = read_file(name);
        return now == fresh[name] ? "new" : now == old[name] ? "old" : "neither";
    };
    for (const std::wstring& name : names_a)
        EXPECT_STREQ(state(name), c.at_place > names_a.size() ? "new" : "old")
            << std::string(name.begin(), name.end());
    for (const std::wstring& name : names_b)
        EXPECT_STREQ(state(name), "old") << std::string(name.begin(), name.end());
    for (const std::wstring& name : entries())
        EXPECT_NE(name.rfind(L".fanfoldr-", 0), 0u) << "a temporary is left";
}

INSTANTIATE_TEST_SUITE_P(
    AtEachRename, WindowsControlEvent,
    ::testing::Values(control_case{"CtrlCAtTheFirstRename", CTRL_C_EVENT, 1},
                      control_case{"CtrlCAtTheSecondRename", CTRL_C_EVENT, 2},
                      control_case{"CtrlCAtTheLastRenameOfAFile", CTRL_C_EVENT, 3},
                      control_case{"CtrlCAtTheNextFilesFirstRename", CTRL_C_EVENT, 4}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace fanfoldr
