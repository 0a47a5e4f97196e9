// Holds a file open, as another program on the user's machine might:
//   hold_file NAME [shared]
// without sharing, or with "shared" open for writing while sharing reading and writing, as a
// program that keeps a log open does. Says "held" on standard output once the file is open,
// then keeps it until standard input reaches its end.
#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2 && argc != 3) return 2;
    const bool shared = argc == 3 && std::wcscmp(argv[2], L"shared") == 0;
    const HANDLE file = CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE,
                                    shared ? FILE_SHARE_READ | FILE_SHARE_WRITE : 0, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    DWORD done = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "held\n", 5, &done, nullptr);
    char byte;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &done, nullptr) && done > 0) {}
    CloseHandle(file);
    return 0;
}
