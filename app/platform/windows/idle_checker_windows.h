#pragma once

#include "app/system_idle/system_idle_checker.h"

namespace kestro::app::platform {

// GetTickCount and GetLastInputInfo, both counting milliseconds since the system started.
class SystemIdleCheckerWindows final : public system_idle::SystemIdleChecker {
public:
    using SystemIdleChecker::SystemIdleChecker;

protected:
    std::optional<std::string> open() override;
    Readings read() override;

private:
    using TickCount = unsigned long(__stdcall*)();
    using LastInputInfo = int(__stdcall*)(void*);

    // The LASTINPUTINFO record: its size, then the tick of the last input. Allocated once,
    // reused by every tick.
    struct Record {
        std::uint32_t size = 8;
        std::uint32_t lastInputTick = 0;
    };
    static_assert(sizeof(Record) == 8);

    Record _lastInputInfo;
    TickCount _getTickCountFunc = nullptr;
    LastInputInfo _getLastInputInfo = nullptr;
};

}  // namespace kestro::app::platform
