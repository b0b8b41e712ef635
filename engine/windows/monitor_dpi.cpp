#include "engine/windows/monitor_dpi.h"

#include <windows.h>

namespace kestro::engine {

unsigned MonitorDpi(void* monitor) {
    // Windows 8.1 and later; looked up at run time so that older systems still start.
    using GetDpiForMonitorFunction = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    static const auto getDpiForMonitor = [] {
        HMODULE shcore = LoadLibraryW(L"shcore.dll");
        return shcore == nullptr
                   ? nullptr
                   : reinterpret_cast<GetDpiForMonitorFunction>(
                         reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")));
    }();
    UINT x = 96;
    UINT y = 96;
    constexpr int kEffectiveDpi = 0;
    if (getDpiForMonitor == nullptr ||
        FAILED(getDpiForMonitor(static_cast<HMONITOR>(monitor), kEffectiveDpi, &x, &y))) {
        return 96;
    }
    return x;
}

}  // namespace kestro::engine
