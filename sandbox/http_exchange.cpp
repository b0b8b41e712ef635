/*
 * Implements the helpers both servers share: reading a recorded header, building a JSON reply,
 * taking a body as a JSON object, and turning an instant into UTC dates.
 */
#include "sandbox/http_exchange.h"

#include <QTimeZone>
#include <chrono>

namespace kestro::sandbox {

std::string RecordedRequest::header(const std::string& name) const {
    // Header names compare without regard to case, as HTTP asks; when a header came more than
    // once, the first one recorded is returned.
    for (const auto& [key, value] : headers) {
        if (QByteArray::fromStdString(key).compare(QByteArray::fromStdString(name),
                                                   Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return "";
}

Reply json(int status, const nlohmann::json& body) {
    return Reply{
        status, QByteArray::fromStdString(body.dump()), "application/json;charset=UTF-8", {}};
}

std::optional<nlohmann::json> parseObject(const std::string& body) {
    try {
        nlohmann::json parsed = nlohmann::json::parse(body);
        if (parsed.is_object()) {
            return parsed;
        }
    } catch (const nlohmann::json::parse_error&) {
    }
    return std::nullopt;
}

bool isText(const nlohmann::json& object, const char* member) {
    return object.contains(member) && object[member].is_string();
}

QDateTime utc(base::Instant instant) {
    // Floored, not rounded, to the millisecond: an instant 1.9 ms past a second shows as .001.
    const auto millis =
        std::chrono::floor<std::chrono::milliseconds>(instant).time_since_epoch().count();
    return QDateTime::fromMSecsSinceEpoch(millis, QTimeZone::utc());
}

std::string isoSeconds(base::Instant instant) {
    return utc(instant).toString(Qt::ISODate).toStdString();
}

}  // namespace kestro::sandbox
