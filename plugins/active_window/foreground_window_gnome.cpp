// The focused window as the project's GNOME Shell extension tells it: FocusChanged on each
// change, GetFocus when asked. Both come from gnome-shell's own connection, so only the
// owner of org.gnome.Shell is believed; any program may send a signal of the same name.
#include "plugins/active_window/foreground_window_gnome.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>

#include "base/console.h"
#include "plugins/active_window/process_executable.h"

namespace kestro::plugins {

namespace {

constexpr QLatin1String kShell("org.gnome.Shell");
constexpr QLatin1String kPath("/org/kestro/TimeTracker/Focus");
constexpr QLatin1String kInterface("org.kestro.TimeTracker.Focus");
// A shell that does not answer within this is taken as one that cannot tell; the next read
// asks again.
constexpr int kAnswerTimeoutMs = 5000;

std::string extensionOff() {
    return std::string("The GNOME Shell extension ") + kGnomeExtensionUuid +
           " is not on: under Wayland only it can tell the focused window (turn it on with "
           "\"gnome-extensions enable " +
           kGnomeExtensionUuid + "\")";
}

struct Focus {
    std::uint32_t pid = 0;
    QString appId;
    QString title;
};

class ForegroundWindowGnome final : public QObject, public ForegroundWindowReader {
    Q_OBJECT

public:
    explicit ForegroundWindowGnome(QDBusConnection bus) : _bus(std::move(bus)) {
        if (!_bus.isConnected()) {
            setState("No session bus: the focused window cannot be asked of GNOME Shell (" +
                     why(_bus.lastError()) + ")");
            return;
        }
        // Connected with the service's name: QtDBus then passes on only what its current
        // owner sends, also of signals sent straight to this connection.
        if (!_bus.connect(kShell, kPath, kInterface, QStringLiteral("FocusChanged"), this,
                          SLOT(onFocusChanged(uint, QString, QString)))) {
            setState(
                "The session bus passes no signals on: the focused window cannot be "
                "heard from GNOME Shell (" +
                why(_bus.lastError()) + ")");
            return;
        }
        ask();
    }

    std::variant<ForegroundWindow, std::string> read() override {
        auto result = answer();
        // The extension says nothing when it is turned off or the shell goes: asking at each
        // read notices, answered later in the loop, so that a slow shell holds nothing up.
        // Its answer and its signals come in the order the shell sent them.
        ask();
        return result;
    }

private Q_SLOTS:
    void onFocusChanged(uint pid, const QString& appId, const QString& title) {
        setState(Focus{pid, appId, title});
    }

private:
    std::variant<ForegroundWindow, std::string> answer() const {
        if (const auto* reason = std::get_if<std::string>(&_state)) {
            return *reason;
        }
        if (std::holds_alternative<std::monostate>(_state)) {
            return std::string("GNOME Shell has not said yet which window has the focus");
        }
        const Focus& focus = std::get<Focus>(_state);
        if (focus.pid == 0 && focus.appId.isEmpty() && focus.title.isEmpty()) {
            return std::string("No window has the focus");
        }
        ForegroundWindow window;
        window.title = focus.title.toStdString();
        if (const auto exe = executableOf(focus.pid)) {
            // Named as the X11 reader names it.
            window.exe = *exe;
            window.name = programNameOf(*exe);
        } else if (!focus.appId.isEmpty()) {
            // Another user's process, or one that has ended: the shell's name for it.
            window.name = focus.appId.toStdString();
        }
        return window;
    }

    void ask() {
        if (_pending != nullptr || !_bus.isConnected()) {
            return;
        }
        const QDBusMessage call =
            QDBusMessage::createMethodCall(kShell, kPath, kInterface, QStringLiteral("GetFocus"));
        _pending = new QDBusPendingCallWatcher(_bus.asyncCall(call, kAnswerTimeoutMs), this);
        QObject::connect(_pending, &QDBusPendingCallWatcher::finished, this,
                         &ForegroundWindowGnome::onAnswer);
    }

    void onAnswer(QDBusPendingCallWatcher* call) {
        call->deleteLater();
        _pending = nullptr;
        const QDBusPendingReply<uint, QString, QString> reply = *call;
        if (!reply.isError()) {
            setState(Focus{reply.argumentAt<0>(), reply.argumentAt<1>(), reply.argumentAt<2>()});
        } else if (isExtensionMissing(reply.error())) {
            setState(extensionOff());
        } else {
            setState("GNOME Shell does not say which window has the focus (" + why(reply.error()) +
                     ")");
        }
    }

    // No object at the path, or no shell holding the name to serve it.
    static bool isExtensionMissing(const QDBusError& error) {
        switch (error.type()) {
            case QDBusError::UnknownObject:
            case QDBusError::UnknownMethod:
            case QDBusError::UnknownInterface:
            case QDBusError::ServiceUnknown:
                return true;
            default:
                return error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
        }
    }

    void setState(std::variant<std::monostate, Focus, std::string> state) {
        if (const auto* reason = std::get_if<std::string>(&state)) {
            // Read every 5 seconds: each reason is said once, however often it comes back.
            if (_said.insert(*reason).second) {
                base::consoleLine(*reason);
            }
        }
        _state = std::move(state);
    }

    static std::string why(const QDBusError& error) {
        if (!error.message().isEmpty()) {
            return error.message().toStdString();
        }
        if (!error.name().isEmpty()) {
            return error.name().toStdString();
        }
        return "no reason given";
    }

    QDBusConnection _bus;
    // Nothing told yet, the latest focus, or why it cannot be told.
    std::variant<std::monostate, Focus, std::string> _state;
    QDBusPendingCallWatcher* _pending = nullptr;
    std::set<std::string> _said;
};

}  // namespace

std::unique_ptr<ForegroundWindowReader> makeGnomeForegroundWindowReader() {
    return std::make_unique<ForegroundWindowGnome>(QDBusConnection::sessionBus());
}

}  // namespace kestro::plugins

#include "foreground_window_gnome.moc"
