#pragma once

#include <QString>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/clock.h"
#include "sandbox/http_exchange.h"

namespace kestro::sandbox {

// The secrets the tracker server shares with the clients of one build.
struct ServerSecrets {
    std::string passwordPrefix;
    std::string passwordSuffix;
    std::string signatureSecret;
};

// Stands in for the tracker server: registers and signs in the users whose password is
// derived from their address with the build's secrets, and takes the activity reports
// of a signed-in user that carry the build's signature.
class TrackerStandIn {
public:
    TrackerStandIn(base::Clock& clock, ServerSecrets secrets);

    // The route of a tracker server request (endpoints "register", "login" and "ping");
    // nullopt for a path and method the tracker server does not answer.
    std::optional<Route> route(const RecordedRequest& request, const QString& path);

    // What the page shows: the reports received and the users registered.
    const nlohmann::json& reports() const { return _reports; }
    nlohmann::json users() const;

private:
    Reply registerUser(const RecordedRequest& request);
    Reply login(const RecordedRequest& request);
    Reply ping(const RecordedRequest& request);
    std::string derivedPassword(const std::string& email) const;

    base::Clock& _clock;
    ServerSecrets _secrets;
    std::map<std::string, std::string> _passwords;  // e-mail → password
    std::map<std::string, std::string> _tokens;     // token → e-mail
    nlohmann::json _reports = nlohmann::json::array();
};

}  // namespace kestro::sandbox
