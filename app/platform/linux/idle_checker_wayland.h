#pragma once

#include <memory>

#include "app/platform/linux/idle_backend.h"

class QSocketNotifier;
struct wl_display;
struct wl_registry;
struct wl_seat;
struct ext_idle_notifier_v1;
struct ext_idle_notification_v1;

namespace kestro::app::platform {

// The compositor's idle notifications (the ext-idle-notify-v1 protocol, which KDE Plasma
// and other compositors offer) on a Wayland connection of its own: one notification for
// the threshold on the seat, idled as it passes and resumed at the next input, taken from
// the connection's socket on the loop as they come. The compositor tells no idle time, so
// the last input is the threshold before idled. A compositor that goes away is lost.
class IdleNotifyWayland final : public IdleBackend {
public:
    explicit IdleNotifyWayland(IdleBackendEvents events);
    ~IdleNotifyWayland() override;

    std::string name() const override {
        return "the compositor's idle notifications (ext-idle-notify-v1)";
    }
    std::optional<std::string> open() override;
    void close() override;
    bool watch(std::uint32_t thresholdMilliseconds) override;
    system_idle::SystemIdleChecker::Readings read() override;

    // For the protocol's listeners.
    void onGlobal(wl_registry* registry, std::uint32_t id, const char* interface,
                  std::uint32_t version);
    void onIdled();
    void onResumed();

private:
    void takeEvents(bool fromSocket);
    void goneAway();

    IdleBackendEvents _events;
    wl_display* _display = nullptr;
    wl_registry* _registry = nullptr;
    wl_seat* _seat = nullptr;
    ext_idle_notifier_v1* _notifier = nullptr;
    ext_idle_notification_v1* _notification = nullptr;
    std::uint32_t _timeout = 0;
    std::unique_ptr<QSocketNotifier> _socket;
};

}  // namespace kestro::app::platform
