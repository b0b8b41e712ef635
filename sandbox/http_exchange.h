#pragma once

#include <QByteArray>
#include <QDateTime>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/clock.h"

// What the server and the two stand-ins share: a request as it arrived, the reply it gets
// before any fault changes it, and the few ways both servers read and write JSON.
namespace kestro::sandbox {

// One request as it arrived, for tests that check what a client sends.
struct RecordedRequest {
    std::string method;
    std::string target;  // path and query as sent
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    quint16 clientPort = 0;  // tells the client's connections apart

    std::string header(const std::string& name) const;  // "" when absent
};

struct Reply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json;charset=UTF-8";
    std::vector<std::pair<QByteArray, QByteArray>> headers;  // besides the two above
};

// Which endpoint a request is for, found before anything is done, so that a fault can
// keep the request from being acted on.
struct Route {
    std::string endpoint;  // "" for the sandbox's own paths, which take no faults
    std::function<Reply()> act;
};

Reply json(int status, const nlohmann::json& body);

// The body as a JSON object; nullopt for anything else, which both servers refuse alike.
std::optional<nlohmann::json> parseObject(const std::string& body);
bool isText(const nlohmann::json& object, const char* member);

QDateTime utc(base::Instant instant);
// To the second and with its offset, as the page dates what arrived.
std::string isoSeconds(base::Instant instant);

}  // namespace kestro::sandbox
