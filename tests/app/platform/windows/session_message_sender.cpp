// Tells a running program what the system tells it when the session is locked or the
// computer sleeps, through the program's hidden session window:
//   session_message_sender <program file name> lock|unlock|suspend|resume-automatic|resume-suspend
// The window is the one of the watcher's class whose process runs that file (named so,
// since a Unix shell under Wine knows no Windows process ids); there must be exactly one.
// The message is sent, as the system sends it, and the window's answer printed. Exits 1
// when there is no such window or it does not answer, 2 on a wrong call. Needs nothing
// beyond Windows' own DLLs, so that it runs beside the shipped folder alone.
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <cstdio>
#include <cwchar>

namespace {

constexpr const wchar_t* kWindowClass = L"KestroSessionWatcher";

struct Message {
    const wchar_t* name;
    UINT message;
    WPARAM code;
};

constexpr Message kMessages[] = {
    {L"lock", WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK},
    {L"unlock", WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK},
    {L"suspend", WM_POWERBROADCAST, PBT_APMSUSPEND},
    {L"resume-automatic", WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC},
    {L"resume-suspend", WM_POWERBROADCAST, PBT_APMRESUMESUSPEND},
};

bool RunsFile(DWORD processId, const wchar_t* fileName) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return false;
    }
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    bool runs = false;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !runs;
         more = Process32NextW(snapshot, &entry)) {
        runs = entry.th32ProcessID == processId && _wcsicmp(entry.szExeFile, fileName) == 0;
    }
    CloseHandle(snapshot);
    return runs;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const Message* message = nullptr;
    for (const Message& candidate : kMessages) {
        if (argc == 3 && std::wcscmp(argv[2], candidate.name) == 0) {
            message = &candidate;
        }
    }
    if (message == nullptr) {
        std::fputs(
            "usage: session_message_sender <program file name> "
            "lock|unlock|suspend|resume-automatic|resume-suspend\n",
            stderr);
        return 2;
    }
    // Top-level windows alone, as the system's power broadcast reaches.
    HWND target = nullptr;
    int found = 0;
    HWND window = nullptr;
    while ((window = FindWindowExW(nullptr, window, kWindowClass, nullptr)) != nullptr) {
        DWORD processId = 0;
        GetWindowThreadProcessId(window, &processId);
        if (RunsFile(processId, argv[1])) {
            target = window;
            found += 1;
        }
    }
    if (found != 1) {
        std::fprintf(stderr,
                     "session_message_sender: %d windows of class %ls in processes of %ls\n", found,
                     kWindowClass, argv[1]);
        return 1;
    }
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(target, message->message, message->code, 0, SMTO_ABORTIFHUNG, 10000,
                             &answer)) {
        std::fprintf(stderr, "session_message_sender: the window did not answer: %lu\n",
                     GetLastError());
        return 1;
    }
    std::printf("answered %llu\n", static_cast<unsigned long long>(answer));
    return 0;
}
