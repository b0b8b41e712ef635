#include "app/remote/jira_protocol.h"

#include <QByteArray>
#include <QUrl>
#include <nlohmann/json.hpp>

namespace kestro::app::remote {

namespace {

[[noreturn]] void refuse(std::string_view issueKey) {
    throw InvalidIssueKey(
        "The issue key " +
        nlohmann::json(issueKey).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
        " does not name an issue; nothing is sent or opened");
}

// Every byte outside the unreserved set is encoded, so that the key stays one segment.
std::string pathSegment(std::string_view issueKey) {
    if (issueKey.empty()) {
        refuse(issueKey);
    }
    return QUrl::toPercentEncoding(
               QString::fromUtf8(issueKey.data(), static_cast<qsizetype>(issueKey.size())), {}, ".")
        .toStdString();
}

// Qt's network stack decodes "%2E" and then resolves dot segments, and this version of Qt
// also drops a segment of a dot and one more character (".x"): the path that would go out
// is not the one built. Such a key is refused rather than sent somewhere else.
std::string keepingItsPath(std::string path, std::string_view issueKey) {
    const QUrl url =
        QUrl::fromEncoded("http://host" + QByteArray::fromStdString(path), QUrl::StrictMode);
    if (!url.isValid() || url.adjusted(QUrl::NormalizePathSegments).path(QUrl::FullyEncoded) !=
                              url.path(QUrl::FullyEncoded)) {
        refuse(issueKey);
    }
    return path;
}

}  // namespace

std::string worklogPath(std::string_view issueKey) {
    return keepingItsPath("/rest/api/2/issue/" + pathSegment(issueKey) + "/worklog/", issueKey);
}

std::string worklogListPath(std::string_view issueKey, std::int64_t startAt) {
    std::string path =
        keepingItsPath("/rest/api/2/issue/" + pathSegment(issueKey) + "/worklog", issueKey);
    return startAt > 0 ? path + "?startAt=" + std::to_string(startAt) : path;
}

HttpRequest jiraRequest(std::string_view jiraBaseUrl, const std::string& token, std::string method,
                        std::string_view path) {
    HttpRequest request;
    request.method = std::move(method);
    request.url = std::string(jiraBaseUrl) + std::string(path);
    request.headers.push_back(
        authorizationHeader(request, "Bearer", token, "the Jira token (setting \"jiraToken\")"));
    return request;
}

HttpRequest worklogRequest(std::string_view jiraBaseUrl, const std::string& token,
                           std::string_view issueKey, std::string_view email,
                           std::int64_t seconds) {
    HttpRequest request = jiraRequest(jiraBaseUrl, token, "POST", worklogPath(issueKey));
    request.headers.push_back({"Content-Type", std::string(kWorklogContentType)});
    request.body = worklogBody(email, seconds);
    return request;
}

std::string worklogBody(std::string_view email, std::int64_t seconds) {
    nlohmann::ordered_json body;
    body["author"]["emailAddress"] = email;
    body["comment"] = kWorklogComment;
    body["timeSpentSeconds"] = std::to_string(seconds);
    return body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string issuePageUrl(std::string_view jiraBaseUrl, std::string_view issueKey) {
    return std::string(jiraBaseUrl) + keepingItsPath("/browse/" + pathSegment(issueKey), issueKey);
}

std::string tokenPageUrl(std::string_view jiraBaseUrl) {
    return std::string(jiraBaseUrl) +
           "/secure/ViewProfile.jspa?selectedTab=com.atlassian.pats.pats-plugin:"
           "jira-user-personal-access-tokens";
}

}  // namespace kestro::app::remote
