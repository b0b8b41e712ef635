#include "app/remote/tracker_protocol.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <nlohmann/json.hpp>

namespace kestro::app::remote {

namespace {

QByteArray hexDigest(QCryptographicHash::Algorithm algorithm, const std::string& input) {
    return QCryptographicHash::hash(QByteArray::fromStdString(input), algorithm).toHex();
}

// Compact, in member order; text is valid UTF-8 by the time it gets here, and a body
// must never throw on the way out.
std::string compact(const nlohmann::ordered_json& body) {
    return body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

std::string derivePassword(std::string_view prefix, std::string_view email,
                           std::string_view suffix) {
    std::string input;
    input.append(prefix).append(email).append(suffix);
    return hexDigest(QCryptographicHash::Sha1, input).toUpper().toStdString();
}

std::string signActivity(std::string_view email, std::string_view macaddr,
                         std::string_view processName, std::string_view jiraTaskName,
                         std::string_view secret) {
    std::string input(kClientVersion);
    input.append(email).append(macaddr).append(processName).append(jiraTaskName).append(secret);
    return hexDigest(QCryptographicHash::Sha256, input).toStdString();
}

std::string randomDeviceId(std::mt19937_64& random) {
    std::uniform_int_distribution<std::size_t> position(0, kDeviceIdAlphabet.size() - 1);
    std::string id;
    for (std::size_t i = 0; i < kDeviceIdLength; ++i) {
        id += kDeviceIdAlphabet[position(random)];
    }
    return id;
}

std::string credentialsBody(std::string_view email, std::string_view password) {
    nlohmann::ordered_json body;
    body["username"] = email;
    body["password"] = password;
    return compact(body);
}

namespace {

HttpRequest jsonPost(std::string_view trackerBaseUrl, std::string_view path) {
    HttpRequest request;
    request.method = "POST";
    request.url = std::string(trackerBaseUrl) + std::string(path);
    return request;
}

HttpRequest credentialsRequest(std::string_view trackerBaseUrl, std::string_view path,
                               std::string_view email, std::string_view password) {
    HttpRequest request = jsonPost(trackerBaseUrl, path);
    request.headers.push_back({"Content-Type", std::string(kJsonContentType)});
    request.body = credentialsBody(email, password);
    return request;
}

}  // namespace

HttpRequest registerRequest(std::string_view trackerBaseUrl, std::string_view email,
                            std::string_view password) {
    return credentialsRequest(trackerBaseUrl, kRegisterPath, email, password);
}

HttpRequest loginRequest(std::string_view trackerBaseUrl, std::string_view email,
                         std::string_view password) {
    return credentialsRequest(trackerBaseUrl, kLoginPath, email, password);
}

HttpRequest pingRequest(std::string_view trackerBaseUrl, const std::string& trackerToken,
                        const ActivityReport& report) {
    HttpRequest request = jsonPost(trackerBaseUrl, kPingPath);
    // The token comes from the server's reply; a line break in it must not reach a header.
    request.headers.push_back(
        authorizationHeader(request, "Token", trackerToken, "the tracker server's token"));
    request.headers.push_back({"Content-Type", std::string(kJsonContentType)});
    request.body = activityReportBody(report);
    return request;
}

std::string activityReportBody(const ActivityReport& report) {
    nlohmann::ordered_json body;
    body["process_name"] = report.processName;
    body["jira_task_name"] = report.jiraTaskName;
    body["is_idle"] = report.isIdle;
    body["client_version"] = kClientVersion;
    body["sig"] = report.sig;
    body["macaddr"] = report.macaddr;
    return compact(body);
}

}  // namespace kestro::app::remote
