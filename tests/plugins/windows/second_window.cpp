// A second program for the desktop tests: one top-level window titled by its argument,
// in the foreground until it is closed (the title is the raw command line: one word).
// Its version block names it.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR title, int) {
    WNDCLASSW record{};
    record.lpfnWndProc = [](HWND window, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
        if (message == WM_DESTROY) {
            PostQuitMessage(0);
            return 0;
        }
        return DefWindowProcW(window, message, wparam, lparam);
    };
    record.hInstance = instance;
    record.lpszClassName = L"KESTRO_SECOND_WINDOW";
    RegisterClassW(&record);
    HWND window = CreateWindowExW(0, record.lpszClassName, title, WS_OVERLAPPEDWINDOW, 50, 50, 400,
                                  300, nullptr, nullptr, instance, nullptr);
    ShowWindow(window, SW_SHOWNORMAL);
    SetForegroundWindow(window);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
