#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <memory>

#include "app/platform/linux/idle_backend.h"

class QDBusPendingCall;
class QDBusServiceWatcher;

namespace kestro::app::platform {

// GNOME's idle monitor (Mutter's org.gnome.Mutter.IdleMonitor on the session bus), with
// its watches, so that nothing is polled: one that fires as the idle time passes the
// threshold, and one that fires at the next input, added anew each time idle begins
// (Mutter forgets it once it fired). Each firing is decided on a fresh GetIdletime.
// Signals count only from the connection that owns the monitor's name; a new owner, or
// none, is a monitor lost.
class IdleMonitorMutter final : public QObject, public IdleBackend {
    Q_OBJECT

public:
    IdleMonitorMutter(QDBusConnection sessionBus, IdleBackendEvents events);
    ~IdleMonitorMutter() override;

    std::string name() const override { return "GNOME's idle monitor"; }
    std::optional<std::string> open() override;
    void close() override;
    bool watch(std::uint32_t thresholdMilliseconds) override;
    system_idle::SystemIdleChecker::Readings read() override;

private Q_SLOTS:
    void onWatchFired(uint id);

private:
    void onOwnerChanged(const QString& oldOwner);
    void askIdleTime();
    void addUserActiveWatch();
    // Calls the monitor; the answer reaches `answered` unless the monitor was closed or
    // opened anew meanwhile.
    void callLater(const QString& method, const QVariantList& arguments,
                   std::function<void(const QDBusMessage&)> answered);

    QDBusConnection _bus;
    IdleBackendEvents _events;
    std::unique_ptr<QDBusServiceWatcher> _owner;
    QString _answeredBy;  // the unique name of the monitor that answered open()
    int _thresholdSeconds = 0;
    bool _watching = false;
    uint _idleWatch = 0;
    uint _activeWatch = 0;
    bool _addingActiveWatch = false;
    // Each open() and close() starts a new one: an answer to an older one is dropped.
    unsigned _generation = 0;
};

}  // namespace kestro::app::platform
