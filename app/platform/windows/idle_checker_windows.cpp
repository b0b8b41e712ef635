#include "app/platform/windows/idle_checker_windows.h"

#include "app/platform/idle.h"

#include <windows.h>

namespace kestro::app::platform {

std::unique_ptr<system_idle::SystemIdleChecker> makeIdleChecker(base::Clock& clock) {
    return std::make_unique<SystemIdleCheckerWindows>(clock);
}

std::optional<std::string> SystemIdleCheckerWindows::open() {
    // Looked up by name once; every tick then makes the two calls alone.
    HMODULE kernel32 = LoadLibraryW(L"kernel32.dll");
    HMODULE user32 = LoadLibraryW(L"user32.dll");
    if (kernel32 == nullptr || user32 == nullptr) {
        return "kernel32.dll or user32.dll cannot be loaded";
    }
    _getTickCountFunc = reinterpret_cast<TickCount>(
        reinterpret_cast<void*>(GetProcAddress(kernel32, "GetTickCount")));
    _getLastInputInfo = reinterpret_cast<LastInputInfo>(
        reinterpret_cast<void*>(GetProcAddress(user32, "GetLastInputInfo")));
    if (_getTickCountFunc == nullptr || _getLastInputInfo == nullptr) {
        return "GetTickCount or GetLastInputInfo is missing";
    }
    return std::nullopt;
}

system_idle::SystemIdleChecker::Readings SystemIdleCheckerWindows::read() {
    const auto now = static_cast<std::uint32_t>(_getTickCountFunc());
    // A failed call leaves the record as it was; its result is not looked at.
    _getLastInputInfo(&_lastInputInfo);
    return {now, _lastInputInfo.lastInputTick};
}

}  // namespace kestro::app::platform
