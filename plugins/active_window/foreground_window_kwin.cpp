// The active window as KWin tells a script of this program. The script is written for each
// run from the plugin's resource with the reader's unique name on the bus as the one it
// calls, a name no other connection can take and the bus never gives again, so that what
// it tells reaches this process alone; it is loaded again whenever org.kde.KWin gets a new
// owner (a KWin that restarted), and unloaded when the reader ends.
#include "plugins/active_window/foreground_window_kwin.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryFile>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "base/utf8.h"
#include "plugins/active_window/process_executable.h"

namespace kestro::plugins {

namespace {

constexpr QLatin1String kScripting("/Scripting");
constexpr QLatin1String kScriptingInterface("org.kde.kwin.Scripting");
constexpr QLatin1String kScriptInterface("org.kde.kwin.Script");
// A KWin that does not answer within this has not loaded the script; it is loaded again
// when org.kde.KWin changes hands.
constexpr int kAnswerTimeoutMs = 5000;
// The program is ending: a KWin that does not answer by then unloads the script when it
// ends itself, and the script's calls meanwhile reach nobody.
constexpr int kUnloadTimeoutMs = 2000;

const CannotTell kNoKWin("KWin is not on the session bus to ask");
const CannotTell kNotYet("KWin has not said yet which window is active");

struct Activation {
    std::uint32_t pid = 0;
    QString resourceClass;
    QString desktopFileName;
    QString caption;
};

std::string why(const QDBusError& error) {
    if (!error.message().isEmpty()) {
        return error.message().toStdString();
    }
    return error.name().isEmpty() ? std::string("no reason given") : error.name().toStdString();
}

class ForegroundWindowKWin final : public QObject,
                                   protected QDBusContext,
                                   public ForegroundWindowReader {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kestro.TimeTracker.KWinFocus")

public:
    explicit ForegroundWindowKWin(QDBusConnection bus)
        : _bus(std::move(bus)),
          _scriptName(QString::fromStdString(kwinScriptNameFor(_bus.baseService().toStdString()))) {
        if (!_bus.isConnected()) {
            _state = CannotTell("no session bus to ask KWin (" + why(_bus.lastError()) + ")");
            return;
        }
        if (const auto failure = writeScript()) {
            _state = CannotTell(*failure);
            return;
        }
        if (!_bus.registerObject(QString::fromLatin1(kKWinFocusPath), this,
                                 QDBusConnection::ExportAllSlots)) {
            _state = CannotTell(std::string(kKWinFocusPath) +
                                " is taken on this connection, where KWin's script would call");
            return;
        }
        _registered = true;
        // Watched before it is asked, so that no change of hands falls between.
        auto* watcher = new QDBusServiceWatcher(QString::fromLatin1(kKWinService), _bus,
                                                QDBusServiceWatcher::WatchForOwnerChange, this);
        QObject::connect(
            watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) { follow(owner); });
        follow(_bus.interface()->serviceOwner(QString::fromLatin1(kKWinService)).value());
    }

    ~ForegroundWindowKWin() override {
        // Whether it ran or not: a script that KWin loaded but did not run would stay.
        if (!_kwin.isEmpty()) {
            QDBusMessage unload = QDBusMessage::createMethodCall(
                _kwin, kScripting, kScriptingInterface, QStringLiteral("unloadScript"));
            unload << _scriptName;
            _bus.call(unload, QDBus::Block, kUnloadTimeoutMs);
        }
        if (_registered) {
            _bus.unregisterObject(QString::fromLatin1(kKWinFocusPath));
        }
    }

    ForegroundReading read() override {
        // A KWin that has just taken its name may not serve its scripting yet: asked again
        // at each read until it runs the script.
        if (!_kwin.isEmpty() && !_running && !_loading) {
            load();
        }
        if (const auto* cannotTell = std::get_if<CannotTell>(&_state)) {
            return *cannotTell;
        }
        if (std::holds_alternative<std::monostate>(_state)) {
            return kNotYet;
        }
        const Activation& active = std::get<Activation>(_state);
        if (active.pid == 0 && active.resourceClass.isEmpty() && active.caption.isEmpty()) {
            return std::string("no window is active");
        }
        ForegroundWindow window;
        window.title = base::toValidUtf8(active.caption.toStdString());
        if (const auto exe = executableOf(active.pid)) {
            // Named as on X11.
            window.exe = *exe;
            window.name = programNameOf(*exe);
        } else if (!active.resourceClass.isEmpty()) {
            // Another user's process, or one that has ended: KWin's name for it.
            window.name = base::toValidUtf8(active.resourceClass.toStdString());
        } else if (!active.desktopFileName.isEmpty()) {
            window.name = base::toValidUtf8(active.desktopFileName.toStdString());
        }
        return window;
    }

public Q_SLOTS:
    // The script's call: the pid as text, since KWin passes a script's numbers on as
    // doubles or integers depending on its version.
    void WindowActivated(const QString& pid, const QString& resourceClass,
                         const QString& desktopFileName, const QString& caption) {
        if (_kwin.isEmpty() || message().service() != _kwin) {
            // Anyone may call a name on the bus; only KWin knows the windows.
            sendErrorReply(QDBusError::AccessDenied,
                           QStringLiteral("Only KWin tells the active window"));
            return;
        }
        bool number = false;
        const std::uint32_t process = pid.toUInt(&number);
        _state = Activation{number ? process : 0, resourceClass, desktopFileName, caption};
    }

private:
    // The script, from the plugin's resource, with whom to call.
    std::optional<std::string> writeScript() {
        QFile resource(QStringLiteral(":/kestro/kwin_focus_script.js"));
        if (!resource.open(QIODevice::ReadOnly)) {
            return std::string("the plugin lacks its KWin script");
        }
        const nlohmann::json tracker = {
            {"service", _bus.baseService().toStdString()},
            {"path", kKWinFocusPath},
            {"interface", kKWinFocusInterface},
            {"method", "WindowActivated"},
        };
        QByteArray script = resource.readAll();
        script.replace("KESTRO_TRACKER", QByteArray::fromStdString(tracker.dump()));
        // In the user's own runtime folder, which no other user may enter, for KWin to read.
        QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (folder.isEmpty()) {
            folder = QDir::tempPath();
        }
        _script = std::make_unique<QTemporaryFile>(folder +
                                                   QStringLiteral("/kestro-kwin-focus-XXXXXX.js"));
        if (!_script->open() || _script->write(script) != script.size() || !_script->flush()) {
            return "the KWin script cannot be written in " + folder.toStdString() + " (" +
                   _script->errorString().toStdString() + ")";
        }
        return std::nullopt;
    }

    // org.kde.KWin has a new owner, or none.
    void follow(const QString& owner) {
        _kwin = owner;
        _running = false;
        _loading = false;
        ++_round;
        if (owner.isEmpty()) {
            _state = kNoKWin;
            return;
        }
        _state = std::monostate{};
        load();
    }

    void load() {
        _loading = true;
        // One that this reader had loaded but KWin did not run goes first.
        QDBusMessage unload = scripting(QStringLiteral("unloadScript"));
        unload << _scriptName;
        then(unload, [this](const QDBusMessage&) {
            QDBusMessage load = scripting(QStringLiteral("loadScript"));
            load << _script->fileName() << _scriptName;
            then(load, [this](const QDBusMessage& reply) { run(reply); });
        });
    }

    void run(const QDBusMessage& loaded) {
        const int id = loaded.arguments().value(0).toInt();
        if (loaded.type() != QDBusMessage::ReplyMessage || id < 0) {
            failed(loaded);
            return;
        }
        // KWin 6 keeps a script's object under /Scripting, KWin 5 at the root.
        const auto start = [this](const QString& path,
                                  std::function<void(const QDBusMessage&)> next) {
            then(QDBusMessage::createMethodCall(_kwin, path, kScriptInterface,
                                                QStringLiteral("run")),
                 std::move(next));
        };
        start(QStringLiteral("/Scripting/Script%1").arg(id), [this, id,
                                                              start](const QDBusMessage& reply) {
            if (reply.type() == QDBusMessage::ErrorMessage &&
                reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownObject")) {
                start(QStringLiteral("/%1").arg(id), [this](const QDBusMessage& last) {
                    if (last.type() == QDBusMessage::ErrorMessage) {
                        failed(last);
                    } else {
                        started();
                    }
                });
            } else if (reply.type() == QDBusMessage::ErrorMessage) {
                failed(reply);
            } else {
                started();
            }
        });
    }

    void started() {
        _loading = false;
        _running = true;
    }

    // Tried again at the next read; the reason stays meanwhile, so that it is said once.
    void failed(const QDBusMessage& reply) {
        _loading = false;
        _state = CannotTell("KWin did not run the script that tells the active window (" +
                            (reply.type() == QDBusMessage::ErrorMessage
                                 ? why(QDBusError(reply))
                                 : std::string("it was refused, another of the same name runs")) +
                            ")");
    }

    QDBusMessage scripting(const QString& method) const {
        return QDBusMessage::createMethodCall(_kwin, kScripting, kScriptingInterface, method);
    }

    // Calls KWin without waiting; the answer is handed on while KWin is still the one asked.
    void then(const QDBusMessage& call, std::function<void(const QDBusMessage&)> next) {
        auto* pending = new QDBusPendingCallWatcher(_bus.asyncCall(call, kAnswerTimeoutMs), this);
        QObject::connect(
            pending, &QDBusPendingCallWatcher::finished, this,
            [this, round = _round, next = std::move(next)](QDBusPendingCallWatcher* done) {
                done->deleteLater();
                if (round == _round) {
                    next(done->reply());
                }
            });
    }

    QDBusConnection _bus;
    QString _scriptName;
    std::unique_ptr<QTemporaryFile> _script;
    // The unique name of org.kde.KWin's owner; empty while nobody holds it.
    QString _kwin;
    // Each owner of org.kde.KWin is one round: answers of an earlier one are dropped.
    std::uint64_t _round = 0;
    bool _registered = false;
    bool _running = false;
    bool _loading = false;
    // Nothing told yet, the latest activation, or why it cannot be told.
    std::variant<std::monostate, Activation, CannotTell> _state;
};

}  // namespace

std::string kwinScriptNameFor(std::string_view uniqueName) {
    std::string name = "kestro-time-tracker-focus-";
    for (const char c : uniqueName) {
        if (c == '.') {
            name += '-';
        } else if (c != ':') {
            name += c;
        }
    }
    return name;
}

std::unique_ptr<ForegroundWindowReader> makeKWinForegroundWindowReader() {
    return std::make_unique<ForegroundWindowKWin>(QDBusConnection::sessionBus());
}

}  // namespace kestro::plugins

#include "foreground_window_kwin.moc"
