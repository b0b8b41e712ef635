#include "app/active_window/active_window.h"

#include <QHostInfo>
#include <QProcessEnvironment>
#include <functional>

#include "app/json/parse_json.h"
#include "channels/channel_names.h"

namespace kestro::app::active_window {

namespace {

constexpr std::size_t kAbsentHash = 0x27d4eb2d;

std::optional<std::string> textEntry(const nlohmann::json& map, const char* name) {
    const auto it = map.find(name);
    if (it == map.end() || it->is_null()) {
        return std::nullopt;
    }
    if (!it->is_string()) {
        throw base::Error(std::string("The active-window reply's \"") + name + "\" is not a text");
    }
    return it->get<std::string>();
}

nlohmann::ordered_json orNull(const std::optional<std::string>& field) {
    return field ? nlohmann::ordered_json(*field) : nlohmann::ordered_json(nullptr);
}

std::size_t hashOf(const std::optional<std::string>& field) {
    return field ? std::hash<std::string>{}(*field) : kAbsentHash;
}

}  // namespace

WindowsResult WindowsResult::fromMap(const nlohmann::json& map) {
    if (!map.is_object()) {
        throw base::Error("The active-window reply is not a map");
    }
    return {textEntry(map, "exe"), textEntry(map, "name"), textEntry(map, "title")};
}

WindowsResult WindowsResult::fromJson(std::string_view text) {
    return fromMap(json::parseJson<nlohmann::json>(text));
}

nlohmann::ordered_json WindowsResult::toMap() const {
    nlohmann::ordered_json map = nlohmann::ordered_json::object();
    map["exe"] = orNull(exe);
    map["name"] = orNull(name);
    map["title"] = orNull(title);
    return map;
}

std::string WindowsResult::toJson() const {
    return toMap().dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string WindowsResult::toString() const {
    return "_WindowsResult(exe: " + exe.value_or("null") + ", name: " + name.value_or("null") +
           ", title: " + title.value_or("null") + ")";
}

std::size_t WindowsResult::hash() const {
    return hashOf(exe) ^ hashOf(name) ^ hashOf(title);
}

base::Future<std::optional<ActiveWindowInfo>> ActiveWindow::getActiveWindowInfo() {
    // Built before the wait: GCC 12 destroys temporaries of a braced list inside a co_await
    // expression twice.
    channels::MethodCall call{std::string(channels::kGetActiveWindowInfo),
                              nlohmann::json::object()};
    const nlohmann::json reply =
        co_await _channels.invokeMethod(std::string(channels::kActiveWindow), std::move(call));
    ActiveWindowInfo info = fromWindows(reply);
    if (info.title.empty()) {
        co_return std::nullopt;
    }
    info.hostName = hostName();
    co_return info;
}

ActiveWindowInfo ActiveWindow::fromWindows(const nlohmann::json& reply) {
    const WindowsResult result = WindowsResult::fromMap(reply);
    ActiveWindowInfo info;
    info.title = result.title.value_or("ERROR");
    info.appName = result.name;
    info.bundleId = result.exe;
    info.userName = userName();
    return info;
}

const std::optional<std::string>& ActiveWindow::userName() {
    if (!_userName) {
        // Environment names are compared without regard to case, as Windows does.
        const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        std::optional<std::string> found;
        for (const QString& name : environment.keys()) {
            if (name.compare(QStringLiteral("USERNAME"), Qt::CaseInsensitive) == 0) {
                found = environment.value(name).toStdString();
                break;
            }
        }
        _userName = found;
    }
    return *_userName;
}

const std::string& ActiveWindow::hostName() {
    if (!_hostName) {
        _hostName = QHostInfo::localHostName().toStdString();
    }
    return *_hostName;
}

}  // namespace kestro::app::active_window
