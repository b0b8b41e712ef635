// Started without a console by debug_console_test: opens the debug console, writes to
// both standard streams through the C++ streams and the runtime's, then reads back what
// the console shows into the file named by its argument.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "host/windows/debug_console.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        return 2;
    }
    kestro::host::OpenDebugConsole();
    std::cout << "standard output line" << std::endl;
    std::cerr << "standard error line" << std::endl;
    std::fprintf(stdout, "runtime output line\n");
    std::fflush(stdout);
    std::fprintf(stderr, "runtime error line\n");

    HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (console == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(console, &info)) {
        return 3;
    }
    std::ofstream shown(argv[1], std::ios::binary);
    for (SHORT row = 0; row <= info.dwCursorPosition.Y; ++row) {
        std::wstring line(static_cast<std::size_t>(info.dwSize.X), L' ');
        DWORD read = 0;
        ReadConsoleOutputCharacterW(console, line.data(), info.dwSize.X, COORD{0, row}, &read);
        line.resize(line.find_last_not_of(L' ') + 1);
        shown << std::string(line.begin(), line.end()) << '\n';  // the lines are ASCII
    }
    return 0;
}
