#include "app/platform/linux/session_watcher_dbus.h"

#include "app/platform/session.h"

#include <QCoreApplication>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <utility>

#include "base/console.h"

namespace kestro::app::platform {

namespace {

constexpr QLatin1String kLogin("org.freedesktop.login1");
constexpr QLatin1String kManagerPath("/org/freedesktop/login1");
constexpr QLatin1String kManager("org.freedesktop.login1.Manager");
constexpr QLatin1String kSession("org.freedesktop.login1.Session");
constexpr QLatin1String kProperties("org.freedesktop.DBus.Properties");

// Where each screen saver says that it came on or went off (one desktop says it on two
// paths, which gives each change twice: the listeners take a repeat as nothing new).
struct ScreenSaver {
    QLatin1String service;
    QLatin1String path;
    QLatin1String interface;
};
constexpr ScreenSaver kScreenSavers[] = {
    {QLatin1String("org.freedesktop.ScreenSaver"), QLatin1String("/org/freedesktop/ScreenSaver"),
     QLatin1String("org.freedesktop.ScreenSaver")},
    {QLatin1String("org.freedesktop.ScreenSaver"), QLatin1String("/ScreenSaver"),
     QLatin1String("org.freedesktop.ScreenSaver")},
    {QLatin1String("org.gnome.ScreenSaver"), QLatin1String("/org/gnome/ScreenSaver"),
     QLatin1String("org.gnome.ScreenSaver")},
};

std::string why(const QDBusError& error) {
    if (!error.message().isEmpty()) {
        return error.message().toStdString();
    }
    if (!error.name().isEmpty()) {
        return error.name().toStdString();
    }
    return "no reason given";
}

void sayLogindUnseen(const std::string& reason) {
    base::consoleLine("Sleep and session locks cannot be seen from logind here (" + reason +
                      "); only the screen savers, the clocks and the idle time tell time away");
}

}  // namespace

std::unique_ptr<away::SessionWatcher> makeSessionWatcher(base::Clock& clock) {
    return std::make_unique<SessionWatcherDbus>(clock, QDBusConnection::systemBus(),
                                                QDBusConnection::sessionBus());
}

SessionWatcherDbus::SessionWatcherDbus(base::Clock& clock, QDBusConnection systemBus,
                                       QDBusConnection sessionBus)
    : SessionWatcher(clock), _system(std::move(systemBus)), _session(std::move(sessionBus)) {}

void SessionWatcherDbus::start() {
    if (std::exchange(_started, true)) {
        return;
    }
    watchLogind();
    watchScreenSavers();
}

// Each signal is connected with the service's well-known name: QtDBus then passes on only
// what the name's current owner sends, also of signals sent straight to this connection,
// so a program that sends the same signal from a connection of its own is not believed.

void SessionWatcherDbus::watchLogind() {
    if (!_system.isConnected()) {
        sayLogindUnseen("no system bus: " + why(_system.lastError()));
        return;
    }
    // Before the session is asked for, so that no sleep is missed meanwhile.
    if (!_system.connect(kLogin, kManagerPath, kManager, QStringLiteral("PrepareForSleep"), this,
                         SLOT(onPrepareForSleep(bool)))) {
        sayLogindUnseen("the system bus passes no signals on: " + why(_system.lastError()));
        return;
    }
    findSession();
}

void SessionWatcherDbus::findSession() {
    // The session the desktop started this program in; without its word, the one logind
    // puts this process in.
    const QString id = qEnvironmentVariable("XDG_SESSION_ID");
    QDBusMessage call;
    if (!id.isEmpty()) {
        call = QDBusMessage::createMethodCall(kLogin, kManagerPath, kManager,
                                              QStringLiteral("GetSession"));
        call << id;
        _sessionAskedFor = QStringLiteral("XDG_SESSION_ID \"%1\"").arg(id);
    } else {
        const auto pid = static_cast<quint32>(QCoreApplication::applicationPid());
        call = QDBusMessage::createMethodCall(kLogin, kManagerPath, kManager,
                                              QStringLiteral("GetSessionByPID"));
        call << pid;
        _sessionAskedFor = QStringLiteral("process %1").arg(pid);
    }
    // Answered later in the loop: a logind that is slow to answer holds nothing up.
    auto* pending = new QDBusPendingCallWatcher(_system.asyncCall(call), this);
    QObject::connect(pending, &QDBusPendingCallWatcher::finished, this,
                     &SessionWatcherDbus::onSessionFound);
}

void SessionWatcherDbus::onSessionFound(QDBusPendingCallWatcher* call) {
    call->deleteLater();
    const QDBusPendingReply<QDBusObjectPath> reply = *call;
    if (reply.isError()) {
        const QDBusError error = reply.error();
        // Nobody holds logind's name and nothing starts it on demand.
        if (error.type() == QDBusError::ServiceUnknown ||
            error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")) {
            sayLogindUnseen("logind is not on the system bus: " + why(error));
        } else {
            base::consoleLine("Session locks cannot be seen from logind here (no session for " +
                              _sessionAskedFor.toStdString() + ": " + why(error) +
                              "); sleep still is, and the screen savers tell locks");
        }
        return;
    }
    const QString path = reply.value().path();
    // Lock is only a request to the session's locker, which some lockers never answer
    // with a LockedHint or an Unlock: taken as a lock, it would stay one all day. A lock
    // counts once the session says it is locked; an unlock counts however it is said.
    const bool connected =
        _system.connect(kLogin, path, kSession, QStringLiteral("Unlock"), this,
                        SLOT(onSessionUnlock())) &&
        _system.connect(kLogin, path, kProperties, QStringLiteral("PropertiesChanged"), this,
                        SLOT(onSessionPropertiesChanged(QString, QVariantMap, QStringList)));
    if (!connected) {
        base::consoleLine(
            "Session locks cannot be seen from logind here (the system bus "
            "passes no signals of " +
            path.toStdString() + " on: " + why(_system.lastError()) +
            "); sleep still is, and the screen savers tell locks");
    }
}

void SessionWatcherDbus::watchScreenSavers() {
    if (!_session.isConnected()) {
        base::consoleLine(
            "Screen savers cannot be heard here (no session bus: " + why(_session.lastError()) +
            "); only logind, the clocks and the idle time tell time away");
        return;
    }
    // A screen saver that starts after this program is heard too: QtDBus follows who
    // owns each name.
    for (const ScreenSaver& saver : kScreenSavers) {
        if (!_session.connect(saver.service, saver.path, saver.interface,
                              QStringLiteral("ActiveChanged"), this,
                              SLOT(onScreenSaverActiveChanged(bool)))) {
            base::consoleLine(
                "Screen savers cannot be heard here (the session bus passes no "
                "signals on: " +
                why(_session.lastError()) +
                "); only logind, the clocks and the idle time tell time away");
            return;
        }
    }
}

void SessionWatcherDbus::onPrepareForSleep(bool start) {
    publish(start ? away::SessionEvent::Sleep : away::SessionEvent::Wake);
}

void SessionWatcherDbus::onSessionUnlock() {
    publish(away::SessionEvent::Unlock);
}

void SessionWatcherDbus::onSessionPropertiesChanged(const QString& interface,
                                                    const QVariantMap& changed,
                                                    const QStringList& /*invalidated*/) {
    // A hint that is only invalidated tells nothing of its new value.
    const auto hint = changed.constFind(QStringLiteral("LockedHint"));
    if (interface != kSession || hint == changed.constEnd() || hint->typeId() != QMetaType::Bool) {
        return;
    }
    publish(hint->toBool() ? away::SessionEvent::Lock : away::SessionEvent::Unlock);
}

void SessionWatcherDbus::onScreenSaverActiveChanged(bool active) {
    publish(active ? away::SessionEvent::Lock : away::SessionEvent::Unlock);
}

}  // namespace kestro::app::platform
