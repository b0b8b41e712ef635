/*
 * Answers the tracker server's register, login and ping POSTs from in-memory maps. Registration
 * accepts an address only when its password equals the upper-case hex SHA-1 of the password
 * prefix, the address and the password suffix. Login checks that stored password and hands back
 * the address's token, making one on the first sign-in. Ping finds the user by that token and
 * keeps a report only when its SHA-256 signature matches, appending it to _reports for the page.
 * The closures route returns hold the request by reference, so the caller must keep the request
 * alive until it runs them.
 */
#include "sandbox/tracker_stand_in.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <utility>

namespace kestro::sandbox {

namespace {

// Hashes the bytes of the input and returns the digest as lower-case hex.
std::string hex(QCryptographicHash::Algorithm algorithm, const std::string& input) {
    return QCryptographicHash::hash(QByteArray::fromStdString(input), algorithm)
        .toHex()
        .toStdString();
}

}  // namespace

TrackerStandIn::TrackerStandIn(base::Clock& clock, ServerSecrets secrets)
    : _clock(clock), _secrets(std::move(secrets)) {}

std::optional<Route> TrackerStandIn::route(const RecordedRequest& request, const QString& path) {
    if (request.method != "POST") {
        return std::nullopt;
    }
    if (path == QStringLiteral("/api/user/register/")) {
        return Route{"register", [this, &request] { return registerUser(request); }};
    }
    if (path == QStringLiteral("/api/user/login/")) {
        return Route{"login", [this, &request] { return login(request); }};
    }
    if (path == QStringLiteral("/api/tracker/ping/")) {
        return Route{"ping", [this, &request] { return ping(request); }};
    }
    return std::nullopt;
}

// The hex is upper-cased and compared exactly, so a client must send the digest in upper case: a
// lower-case one is refused at registration.
std::string TrackerStandIn::derivedPassword(const std::string& email) const {
    return QByteArray::fromStdString(hex(QCryptographicHash::Sha1,
                                         _secrets.passwordPrefix + email + _secrets.passwordSuffix))
        .toUpper()
        .toStdString();
}

Reply TrackerStandIn::registerUser(const RecordedRequest& request) {
    const auto body = parseObject(request.body);
    if (!body || !isText(*body, "username") || !isText(*body, "password")) {
        return json(400, {{"detail", "username and password are required"}});
    }
    const std::string email = (*body)["username"];
    // The duplicate check comes before the password check, so registering an address a second time
    // is refused even with the right password.
    if (_passwords.count(email) > 0) {
        return json(400, {{"username", {"A user with that username already exists."}}});
    }
    if ((*body)["password"] != derivedPassword(email)) {
        return json(400, {{"password", {"This password was not made by a Kestro client."}}});
    }
    _passwords[email] = (*body)["password"];
    // The id is the number of users after this insertion: the first user gets 1, the second 2.
    return json(201, {{"id", _passwords.size()}, {"username", email}});
}

Reply TrackerStandIn::login(const RecordedRequest& request) {
    const auto body = parseObject(request.body);
    if (!body || !isText(*body, "username") || !isText(*body, "password")) {
        return json(400, {{"detail", "username and password are required"}});
    }
    // The stored password is compared to the one sent, not derived again, so a login needs an
    // earlier registration.
    const auto user = _passwords.find((*body)["username"]);
    if (user == _passwords.end() || user->second != (*body)["password"]) {
        return json(401, {{"detail", "Invalid credentials"}});
    }
    // Looks for an existing token by address, so each address keeps one token and later logins
    // return that same token.
    for (const auto& [token, email] : _tokens) {
        if (email == user->first) {
            return json(200, {{"token", token}});
        }
    }
    std::string token;
    // Twenty random bytes, each written as two hex digits (rightJustified turns 5 into "05"), make
    // a 40-character token.
    for (int i = 0; i < 20; ++i) {
        token += QByteArray::number(QRandomGenerator::global()->bounded(256), 16)
                     .rightJustified(2, '0')
                     .toStdString();
    }
    _tokens[token] = user->first;
    return json(200, {{"token", token}});
}

Reply TrackerStandIn::ping(const RecordedRequest& request) {
    const std::string authorization = request.header("Authorization");
    // rfind at position 0 tests for the "Token " prefix, and substr(6) drops its six characters; a
    // header without the prefix counts as an unknown token.
    const auto user = authorization.rfind("Token ", 0) == 0 ? _tokens.find(authorization.substr(6))
                                                            : _tokens.end();
    if (user == _tokens.end()) {
        return json(401, {{"detail", "Invalid token."}});
    }
    const auto report = parseObject(request.body);
    // is_idle must be a JSON boolean, and the other six members must pass isText.
    if (!report || !isText(*report, "process_name") || !isText(*report, "jira_task_name") ||
        !report->contains("is_idle") || !(*report)["is_idle"].is_boolean() ||
        !isText(*report, "client_version") || !isText(*report, "sig") ||
        !isText(*report, "macaddr")) {
        return json(400, {{"detail", "Malformed activity report"}});
    }
    const nlohmann::json& r = *report;
    // The parts are joined without separators in this order, with the token owner's address
    // standing in for the user; is_idle is not covered by the signature.
    const std::string expected =
        hex(QCryptographicHash::Sha256,
            r["client_version"].get<std::string>() + user->second +
                r["macaddr"].get<std::string>() + r["process_name"].get<std::string>() +
                r["jira_task_name"].get<std::string>() + _secrets.signatureSecret);
    if (r["sig"] != expected) {
        return json(400, {{"detail", "Invalid signature"}});
    }
    // The time comes from the sandbox clock, not from the client, so tests driving the clock get
    // predictable timestamps.
    _reports.push_back({{"at", isoSeconds(_clock.nowUtc())},
                        {"user", user->second},
                        {"macaddr", r["macaddr"]},
                        {"process_name", r["process_name"]},
                        {"jira_task_name", r["jira_task_name"]},
                        {"is_idle", r["is_idle"]},
                        {"client_version", r["client_version"]},
                        {"signature_verified", true}});
    return json(200, {{"status", "ok"}});
}

// Built from the map, so the addresses come out sorted.
nlohmann::json TrackerStandIn::users() const {
    nlohmann::json emails = nlohmann::json::array();
    for (const auto& [email, password] : _passwords) {
        emails.push_back(email);
    }
    return emails;
}

}  // namespace kestro::sandbox
