#include "app/platform/linux/idle_checker_wayland.h"

#include <wayland-client.h>

#include <QObject>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>

#include "ext-idle-notify-v1-client-protocol.h"

namespace kestro::app::platform {

namespace {

void global(void* data, wl_registry* registry, std::uint32_t id, const char* interface,
            std::uint32_t version) {
    static_cast<IdleNotifyWayland*>(data)->onGlobal(registry, id, interface, version);
}
void globalRemoved(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistryListener{global, globalRemoved};

void idled(void* data, ext_idle_notification_v1*) {
    static_cast<IdleNotifyWayland*>(data)->onIdled();
}
void resumed(void* data, ext_idle_notification_v1*) {
    static_cast<IdleNotifyWayland*>(data)->onResumed();
}
const ext_idle_notification_v1_listener kNotificationListener{idled, resumed};

std::string errorText(int error) {
    return error != 0 ? std::strerror(error) : "no reason given";
}

}  // namespace

IdleNotifyWayland::IdleNotifyWayland(IdleBackendEvents events) : _events(std::move(events)) {}

IdleNotifyWayland::~IdleNotifyWayland() {
    close();
}

std::optional<std::string> IdleNotifyWayland::open() {
    close();
    // WAYLAND_DISPLAY in XDG_RUNTIME_DIR, as every client of the session finds it.
    _display = wl_display_connect(nullptr);
    if (_display == nullptr) {
        return "no Wayland compositor to connect to (" + errorText(errno) + ")";
    }
    _registry = wl_display_get_registry(_display);
    wl_registry_add_listener(_registry, &kRegistryListener, this);
    std::optional<std::string> refusal;
    if (wl_display_roundtrip(_display) < 0) {
        refusal =
            "the compositor did not answer (" + errorText(wl_display_get_error(_display)) + ")";
    } else if (_notifier == nullptr) {
        refusal = "the compositor offers no ext-idle-notify-v1";
    } else if (_seat == nullptr) {
        refusal = "the compositor offers no seat";
    }
    if (refusal) {
        close();
    }
    return refusal;
}

void IdleNotifyWayland::onGlobal(wl_registry* registry, std::uint32_t id, const char* interface,
                                 std::uint32_t /*version*/) {
    // Version 1 of both is all that is asked of them.
    if (std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0 && _notifier == nullptr) {
        _notifier = static_cast<ext_idle_notifier_v1*>(
            wl_registry_bind(registry, id, &ext_idle_notifier_v1_interface, 1));
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && _seat == nullptr) {
        // The first seat: a desktop has one.
        _seat = static_cast<wl_seat*>(wl_registry_bind(registry, id, &wl_seat_interface, 1));
    }
}

void IdleNotifyWayland::close() {
    // Before the connection that it watches is closed.
    _socket.reset();
    if (_notification != nullptr) {
        ext_idle_notification_v1_destroy(_notification);
        _notification = nullptr;
    }
    if (_notifier != nullptr) {
        ext_idle_notifier_v1_destroy(_notifier);
        _notifier = nullptr;
    }
    if (_seat != nullptr) {
        wl_seat_destroy(_seat);
        _seat = nullptr;
    }
    if (_registry != nullptr) {
        wl_registry_destroy(_registry);
        _registry = nullptr;
    }
    if (_display != nullptr) {
        // Sends what the destroys above asked where the compositor is still there.
        wl_display_flush(_display);
        wl_display_disconnect(_display);
        _display = nullptr;
    }
}

bool IdleNotifyWayland::watch(std::uint32_t thresholdMilliseconds) {
    // idled comes once the seat has been idle for the timeout: strictly more than the
    // threshold.
    _timeout = thresholdMilliseconds + 1;
    _notification = ext_idle_notifier_v1_get_idle_notification(_notifier, _timeout, _seat);
    ext_idle_notification_v1_add_listener(_notification, &kNotificationListener, this);
    if (wl_display_flush(_display) < 0 && errno != EAGAIN) {
        goneAway();
        return true;
    }
    _socket = std::make_unique<QSocketNotifier>(wl_display_get_fd(_display), QSocketNotifier::Read);
    QObject::connect(_socket.get(), &QSocketNotifier::activated, [this] { takeEvents(true); });
    // Nothing is known of the input before the notification was made: the user counts as
    // active, as the shared checker starts, until the compositor says otherwise.
    takeEvents(false);
    return true;
}

void IdleNotifyWayland::takeEvents(bool fromSocket) {
    // Events that came with an earlier read wait in the queue, which the socket does not
    // announce: they are dispatched first, and the socket's news stays for its next call.
    if (fromSocket && wl_display_prepare_read(_display) == 0 &&
        wl_display_read_events(_display) < 0) {
        goneAway();  // read at the end of the connection: the compositor closed it
        return;
    }
    if (wl_display_dispatch_pending(_display) < 0 ||
        (wl_display_flush(_display) < 0 && errno != EAGAIN)) {
        goneAway();
    }
}

void IdleNotifyWayland::onIdled() {
    _events.changed(sinceInput(_timeout));
}

void IdleNotifyWayland::onResumed() {
    _events.changed(sinceInput(0));
}

void IdleNotifyWayland::goneAway() {
    if (_socket) {
        _socket->setEnabled(false);  // the socket of a closed connection is always readable
    }
    _events.lost("the compositor went away");
}

system_idle::SystemIdleChecker::Readings IdleNotifyWayland::read() {
    // Never polled: it watches.
    return sinceInput(0);
}

}  // namespace kestro::app::platform
