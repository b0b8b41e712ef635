#pragma once

#include <QDBusConnection>
#include <QString>
#include <variant>

#include "app/platform/linux/idle_backend.h"

namespace kestro::app::platform {

// The screen saver's GetSessionIdleTime (org.freedesktop.ScreenSaver on the session bus,
// milliseconds), asked at each tick of the shared 1-second poll. A screen saver that
// answers it with an error (as the desktops do that cannot tell it) is no backend; one that
// stops answering is lost.
class IdleScreenSaver final : public IdleBackend {
public:
    IdleScreenSaver(QDBusConnection sessionBus, IdleBackendEvents events);

    std::string name() const override {
        return "the screen saver's idle time (org.freedesktop.ScreenSaver)";
    }
    std::optional<std::string> open() override;
    void close() override;
    bool watch(std::uint32_t /*thresholdMilliseconds*/) override { return false; }
    system_idle::SystemIdleChecker::Readings read() override;

private:
    // The idle time, or why there is none.
    std::variant<std::uint64_t, std::string> ask(const QString& service, const QString& path,
                                                 int withinMilliseconds);

    QDBusConnection _bus;
    IdleBackendEvents _events;
    QString _answeredBy;  // the unique name of the screen saver that answered open()
    QString _path;
};

}  // namespace kestro::app::platform
