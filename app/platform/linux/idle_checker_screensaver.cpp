#include "app/platform/linux/idle_checker_screensaver.h"

#include <QDBusError>
#include <QDBusMessage>
#include <utility>

namespace kestro::app::platform {

namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kInterface = QStringLiteral("org.freedesktop.ScreenSaver");
// The freedesktop path, then the older one that some desktops answer alone.
const QString kPaths[] = {QStringLiteral("/org/freedesktop/ScreenSaver"),
                          QStringLiteral("/ScreenSaver")};
// The start of the program waits no longer than this for a screen saver that hangs, and a
// tick of the poll no longer than the second until the next.
constexpr int kOpenWithinMilliseconds = 2000;
constexpr int kReadWithinMilliseconds = 1000;

}  // namespace

IdleScreenSaver::IdleScreenSaver(QDBusConnection sessionBus, IdleBackendEvents events)
    : _bus(std::move(sessionBus)), _events(std::move(events)) {}

std::variant<std::uint64_t, std::string> IdleScreenSaver::ask(const QString& service,
                                                              const QString& path,
                                                              int withinMilliseconds) {
    const QDBusMessage reply =
        _bus.call(QDBusMessage::createMethodCall(service, path, kInterface,
                                                 QStringLiteral("GetSessionIdleTime")),
                  QDBus::Block, withinMilliseconds);
    if (reply.type() == QDBusMessage::ReplyMessage && reply.signature() == QLatin1String("u")) {
        if (_answeredBy.isEmpty()) {
            _answeredBy = reply.service();
        }
        return std::uint64_t{reply.arguments().value(0).toUInt()};
    }
    if (reply.type() == QDBusMessage::ErrorMessage) {
        const QDBusError error(reply);
        return (error.message().isEmpty() ? error.name() : error.message()).toStdString();
    }
    return std::string("GetSessionIdleTime answered no time");
}

std::optional<std::string> IdleScreenSaver::open() {
    close();
    if (!_bus.isConnected()) {
        return "no session bus";
    }
    std::string refusals;
    for (const QString& path : kPaths) {
        const auto answer = ask(kService, path, kOpenWithinMilliseconds);
        if (std::holds_alternative<std::uint64_t>(answer)) {
            _path = path;
            return std::nullopt;
        }
        refusals += (refusals.empty() ? "" : "; ") + path.toStdString() + ": " +
                    std::get<std::string>(answer);
    }
    close();
    return refusals;
}

void IdleScreenSaver::close() {
    _answeredBy.clear();
    _path.clear();
}

system_idle::SystemIdleChecker::Readings IdleScreenSaver::read() {
    // The screen saver that answered open(): another that took its name since is one lost.
    const auto answer = ask(_answeredBy, _path, kReadWithinMilliseconds);
    if (const auto* idle = std::get_if<std::uint64_t>(&answer)) {
        return sinceInput(*idle);
    }
    _events.lost("the screen saver stopped telling the idle time: " +
                 std::get<std::string>(answer));
    return sinceInput(0);
}

}  // namespace kestro::app::platform
