// A process that makes a pipe of the tracker's name before the tracker does, open to
// everyone, as another user of the machine could:
//   pipe_squatter <pipe name> busy|answer
// It says "ready" once the pipe exists. With "busy" nobody can connect to it; with "answer"
// it serves every connection as a running tracker would, saying "asked <request>" for each
// request it reads and answering "raised". Tests kill it.
#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include <cstdio>
#include <string>

namespace {

HANDLE MakeInstance(const std::wstring& path, SECURITY_ATTRIBUTES& security) {
    return CreateNamedPipeW(path.c_str(), PIPE_ACCESS_DUPLEX,
                            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT,
                            PIPE_UNLIMITED_INSTANCES, 0, 0, 3000, &security);
}

void Say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::fputs("usage: pipe_squatter <pipe name> busy|answer\n", stderr);
        return 2;
    }
    const std::wstring path = std::wstring(L"\\\\.\\pipe\\") + argv[1];
    const bool answer = std::wstring(argv[2]) == L"answer";
    // Everyone may connect and add instances, so that a server coming later could join it.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;;GA;;;WD)", SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
        return 1;
    }
    SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
    // Its first instance is connected to itself: the pipe lasts between the connections it
    // serves, and nobody else gets that instance.
    HANDLE first = MakeInstance(path, security);
    if (first == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "pipe_squatter: cannot make the pipe: %lu\n", GetLastError());
        return 1;
    }
    HANDLE own = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             0, nullptr);
    if (own == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "pipe_squatter: cannot connect to its pipe: %lu\n", GetLastError());
        return 1;
    }
    Say("ready");
    if (!answer) {
        Sleep(INFINITE);
    }
    for (;;) {
        HANDLE instance = MakeInstance(path, security);
        if (instance == INVALID_HANDLE_VALUE) {
            return 1;
        }
        if (ConnectNamedPipe(instance, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED) {
            char request[64];
            DWORD size = 0;
            // Fails once the client has gone without a word.
            if (ReadFile(instance, request, sizeof request, &size, nullptr) && size > 0) {
                std::string line(request, size);
                if (line.back() == '\n') {
                    line.pop_back();
                }
                Say("asked " + line);
                const char reply[] = "raised\n";
                DWORD written = 0;
                WriteFile(instance, reply, sizeof reply - 1, &written, nullptr);
                FlushFileBuffers(instance);
            }
        }
        DisconnectNamedPipe(instance);
        CloseHandle(instance);
    }
}
