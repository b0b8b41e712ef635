#include "app/platform/linux/idle_checker_mutter.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <utility>

#include "app/system_idle/system_idle_checker.h"

namespace kestro::app::platform {

namespace {

const QString kService = QStringLiteral("org.gnome.Mutter.IdleMonitor");
const QString kPath = QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core");
const QString kInterface = QStringLiteral("org.gnome.Mutter.IdleMonitor");
// The compositor answers at once or is stuck, and the whole desktop with it; the start of
// the program waits no longer than this.
constexpr int kAnswerWithinMilliseconds = 2000;

std::string why(const QDBusError& error) {
    return (error.message().isEmpty() ? error.name() : error.message()).toStdString();
}

}  // namespace

IdleMonitorMutter::IdleMonitorMutter(QDBusConnection sessionBus, IdleBackendEvents events)
    : _bus(std::move(sessionBus)), _events(std::move(events)) {}

IdleMonitorMutter::~IdleMonitorMutter() {
    close();
}

std::optional<std::string> IdleMonitorMutter::open() {
    close();
    if (!_bus.isConnected()) {
        return "no session bus";
    }
    // Before the monitor is asked, so that no change of its owner after the answer is missed.
    _owner = std::make_unique<QDBusServiceWatcher>(kService, _bus,
                                                   QDBusServiceWatcher::WatchForOwnerChange);
    QObject::connect(_owner.get(), &QDBusServiceWatcher::serviceOwnerChanged, this,
                     [this](const QString&, const QString& oldOwner, const QString&) {
                         onOwnerChanged(oldOwner);
                     });
    const QDBusMessage reply = _bus.call(
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetIdletime")),
        QDBus::Block, kAnswerWithinMilliseconds);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("t")) {
        const std::string refusal = reply.type() == QDBusMessage::ErrorMessage
                                        ? why(QDBusError(reply))
                                        : "GetIdletime answered no time";
        close();
        return refusal;
    }
    _answeredBy = reply.service();
    return std::nullopt;
}

void IdleMonitorMutter::close() {
    ++_generation;
    if (_watching) {
        _bus.disconnect(kService, kPath, kInterface, QStringLiteral("WatchFired"), this,
                        SLOT(onWatchFired(uint)));
        _watching = false;
    }
    // Watches of a monitor that is still there; one that went away forgot them itself.
    for (const uint id : {_idleWatch, _activeWatch}) {
        if (id != 0 && !_answeredBy.isEmpty() && _bus.isConnected()) {
            QDBusMessage remove = QDBusMessage::createMethodCall(_answeredBy, kPath, kInterface,
                                                                 QStringLiteral("RemoveWatch"));
            remove << id;
            _bus.send(remove);
        }
    }
    _idleWatch = 0;
    _activeWatch = 0;
    _addingActiveWatch = false;
    _answeredBy.clear();
    if (_owner) {
        // Also from within its own signal.
        _owner->disconnect(this);
        _owner.release()->deleteLater();
    }
}

bool IdleMonitorMutter::watch(std::uint32_t thresholdMilliseconds) {
    _thresholdSeconds = static_cast<int>(thresholdMilliseconds / 1000);
    // With the well-known name QtDBus passes on only what its current owner sends, also of
    // signals sent straight to this connection.
    _watching = _bus.connect(kService, kPath, kInterface, QStringLiteral("WatchFired"), this,
                             SLOT(onWatchFired(uint)));
    if (!_watching) {
        _events.lost("the session bus passes no signals on: " + why(_bus.lastError()));
        return true;
    }
    // Mutter fires as the idle time reaches the interval; idle is strictly more than the
    // threshold.
    callLater(
        QStringLiteral("AddIdleWatch"), {QVariant::fromValue<quint64>(thresholdMilliseconds + 1u)},
        [this](const QDBusMessage& reply) { _idleWatch = reply.arguments().value(0).toUInt(); });
    askIdleTime();  // idle already, or not
    return true;
}

system_idle::SystemIdleChecker::Readings IdleMonitorMutter::read() {
    // Never polled: it watches.
    return sinceInput(0);
}

void IdleMonitorMutter::onWatchFired(uint id) {
    if (id == 0) {
        return;
    }
    if (id == _activeWatch) {
        _activeWatch = 0;  // a user-active watch fires once
        askIdleTime();
    } else if (id == _idleWatch) {
        askIdleTime();
    }
}

void IdleMonitorMutter::askIdleTime() {
    callLater(QStringLiteral("GetIdletime"), {}, [this](const QDBusMessage& reply) {
        const auto readings = sinceInput(reply.arguments().value(0).toULongLong());
        if (system_idle::isIdle(readings.now, readings.lastInput, _thresholdSeconds)) {
            addUserActiveWatch();
        }
        _events.changed(readings);
    });
}

void IdleMonitorMutter::addUserActiveWatch() {
    if (_activeWatch != 0 || _addingActiveWatch) {
        return;
    }
    _addingActiveWatch = true;
    callLater(QStringLiteral("AddUserActiveWatch"), {}, [this](const QDBusMessage& reply) {
        _addingActiveWatch = false;
        _activeWatch = reply.arguments().value(0).toUInt();
        // Input between the reading that found the user idle and this watch fires nothing:
        // a fresh reading sees it.
        askIdleTime();
    });
}

void IdleMonitorMutter::callLater(const QString& method, const QVariantList& arguments,
                                  std::function<void(const QDBusMessage&)> answered) {
    // To the monitor that answered open(): a new owner of the name is a monitor lost.
    QDBusMessage call = QDBusMessage::createMethodCall(_answeredBy, kPath, kInterface, method);
    call.setArguments(arguments);
    auto* pending =
        new QDBusPendingCallWatcher(_bus.asyncCall(call, kAnswerWithinMilliseconds), this);
    QObject::connect(
        pending, &QDBusPendingCallWatcher::finished, this,
        [this, generation = _generation, method,
         answered = std::move(answered)](QDBusPendingCallWatcher* finished) {
            finished->deleteLater();
            if (generation != _generation) {
                return;
            }
            const QDBusMessage reply = finished->reply();
            if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
                _events.lost("GNOME's idle monitor did not answer " + method.toStdString() + ": " +
                             why(finished->error()));
                return;
            }
            answered(reply);
        });
}

void IdleMonitorMutter::onOwnerChanged(const QString& oldOwner) {
    if (_answeredBy.isEmpty() || oldOwner != _answeredBy) {
        return;
    }
    // Its watches went with it.
    _idleWatch = 0;
    _activeWatch = 0;
    const std::string gone = "GNOME's idle monitor went away";
    close();
    _events.lost(gone);
}

}  // namespace kestro::app::platform
