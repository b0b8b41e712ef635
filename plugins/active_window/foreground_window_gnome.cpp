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
#include <QVariantMap>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "channels/channel_names.h"
#include "plugins/active_window/process_executable.h"

namespace kestro::plugins {

namespace {

constexpr QLatin1String kShell("org.gnome.Shell");
constexpr QLatin1String kPath("/org/kestro/TimeTracker/Focus");
constexpr QLatin1String kInterface("org.kestro.TimeTracker.Focus");
constexpr QLatin1String kShellPath("/org/gnome/Shell");
constexpr QLatin1String kExtensionsInterface("org.gnome.Shell.Extensions");
// A shell that does not answer within this is taken as one that cannot tell; the next read
// asks again.
constexpr int kAnswerTimeoutMs = 5000;

CannotTell extensionOff() {
    return CannotTell("the GNOME Shell extension " + std::string(channels::kGnomeExtensionUuid) +
                          " is not on, and under Wayland only it can tell",
                      true);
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
            _state =
                CannotTell("no session bus to ask GNOME Shell (" + why(_bus.lastError()) + ")");
            return;
        }
        // Connected with the service's name: QtDBus then passes on only what its current
        // owner sends, also of signals sent straight to this connection.
        if (!_bus.connect(kShell, kPath, kInterface, QStringLiteral("FocusChanged"), this,
                          SLOT(onFocusChanged(uint, QString, QString)))) {
            _state = CannotTell("the session bus passes on no signals of GNOME Shell (" +
                                why(_bus.lastError()) + ")");
            return;
        }
        // An extension turned off says nothing of itself: the shell's word that one changed
        // has the next read know it.
        _bus.connect(kShell, kShellPath, kExtensionsInterface,
                     QStringLiteral("ExtensionStateChanged"), this,
                     SLOT(onExtensionStateChanged(QString, QVariantMap)));
        ask();
    }

    ForegroundReading read() override {
        auto result = answer();
        // The extension says nothing when it is turned off or the shell goes: asking at each
        // read notices, answered later in the loop, so that a slow shell holds nothing up.
        // Its answer and its signals come in the order the shell sent them.
        ask();
        return result;
    }

private Q_SLOTS:
    void onFocusChanged(uint pid, const QString& appId, const QString& title) {
        _state = Focus{pid, appId, title};
    }

    void onExtensionStateChanged(const QString& uuid, const QVariantMap&) {
        if (uuid != QLatin1String(channels::kGnomeExtensionUuid.data(),
                                  static_cast<qsizetype>(channels::kGnomeExtensionUuid.size()))) {
            return;
        }
        // An answer on its way may have been given before the change.
        if (_pending != nullptr) {
            _askAgain = true;
        } else {
            ask();
        }
    }

private:
    ForegroundReading answer() const {
        if (const auto* cannotTell = std::get_if<CannotTell>(&_state)) {
            return *cannotTell;
        }
        if (std::holds_alternative<std::monostate>(_state)) {
            return std::string("GNOME Shell has not said yet which window has the focus");
        }
        const Focus& focus = std::get<Focus>(_state);
        if (focus.pid == 0 && focus.appId.isEmpty() && focus.title.isEmpty()) {
            return std::string("no window has the focus");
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
        if (std::exchange(_askAgain, false)) {
            ask();
        }
        const QDBusPendingReply<uint, QString, QString> reply = *call;
        if (!reply.isError()) {
            _state = Focus{reply.argumentAt<0>(), reply.argumentAt<1>(), reply.argumentAt<2>()};
        } else if (isExtensionMissing(reply.error())) {
            _state = extensionOff();
        } else {
            _state = CannotTell("GNOME Shell does not say which window has the focus (" +
                                why(reply.error()) + ")");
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
    // Nothing told yet, the latest focus, or why it cannot be told. The application says
    // on the console what it means.
    std::variant<std::monostate, Focus, CannotTell> _state;
    QDBusPendingCallWatcher* _pending = nullptr;
    bool _askAgain = false;
};

}  // namespace

std::unique_ptr<ForegroundWindowReader> makeGnomeForegroundWindowReader() {
    return std::make_unique<ForegroundWindowGnome>(QDBusConnection::sessionBus());
}

}  // namespace kestro::plugins

#include "foreground_window_gnome.moc"
