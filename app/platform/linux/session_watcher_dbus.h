#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "app/away/session_watcher.h"

class QDBusPendingCallWatcher;

namespace kestro::app::platform {

// Sleep and locks as D-Bus tells them: logind on the system bus (PrepareForSleep, and the
// Unlock and LockedHint of this process's session; its Lock is only a request to the
// locker), the screen savers on the session bus (ActiveChanged). Every signal is taken
// only from the connection that owns the service's name at that moment, so that another
// program cannot fake one.
class SessionWatcherDbus final : public QObject, public away::SessionWatcher {
    Q_OBJECT

public:
    // The process's own buses in production; tests give connections of their own.
    SessionWatcherDbus(base::Clock& clock, QDBusConnection systemBus, QDBusConnection sessionBus);

    void start() override;

private Q_SLOTS:
    void onPrepareForSleep(bool start);
    void onSessionUnlock();
    void onSessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                    const QStringList& invalidated);
    void onScreenSaverActiveChanged(bool active);

private:
    void watchLogind();
    void watchScreenSavers();
    void findSession();
    void onSessionFound(QDBusPendingCallWatcher* call);

    QDBusConnection _system;
    QDBusConnection _session;
    // Which session was asked for, for the console when none is found.
    QString _sessionAskedFor;
    bool _started = false;
};

}  // namespace kestro::app::platform
