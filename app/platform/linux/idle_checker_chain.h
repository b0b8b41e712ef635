#pragma once

#include <QDBusConnection>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/linux/idle_backend.h"
#include "app/system_idle/system_idle_checker.h"

namespace kestro::app::platform {

// The ways a Wayland session may tell the idle time, in the order they are tried.
enum class WaylandIdleWay { gnomeIdleMonitor, idleNotify, screenSaver };
inline const std::vector<WaylandIdleWay> kWaylandIdleOrder{
    WaylandIdleWay::gnomeIdleMonitor, WaylandIdleWay::idleNotify, WaylandIdleWay::screenSaver};

// Which of the backends, tried in order, answers: the first whose open() says nothing (the
// ones after it are not asked), or else why none does, each refusal under its name.
struct IdleBackendChoice {
    std::optional<std::size_t> chosen;
    std::string whyNone;
};
IdleBackendChoice chooseIdleBackend(
    const std::vector<std::string>& names,
    const std::function<std::optional<std::string>(std::size_t)>& open);

// The idle time in a Wayland session, where Xwayland sees only the input to X11 windows:
// the first backend of the order that answers, named once on the console. One that is
// lost (its service or compositor went away) is reported lost, and the whole order is
// tried again at each reopen.
class SystemIdleCheckerWayland final : public system_idle::SystemIdleChecker {
public:
    // The process's session bus and the order above in production; tests give their own.
    SystemIdleCheckerWayland(base::Clock& clock, QDBusConnection sessionBus,
                             const std::vector<WaylandIdleWay>& order = kWaylandIdleOrder);
    ~SystemIdleCheckerWayland() override;

protected:
    std::optional<std::string> open() override;
    Readings read() override;
    bool watch(std::uint32_t thresholdMilliseconds) override;

private:
    std::vector<std::unique_ptr<IdleBackend>> _backends;
    IdleBackend* _chosen = nullptr;
    // The backend the console named last, so that a reopen names only a change.
    std::string _named;
};

}  // namespace kestro::app::platform
