#include "app/remote/jira_protocol.h"

#include <QByteArray>
#include <QUrl>
#include <nlohmann/json.hpp>

namespace kestro::app::remote {

namespace {

// Every byte outside the unreserved set is encoded, so that the key stays one segment.
std::string pathSegment(std::string_view text) {
    if (text.empty() || text == "." || text == "..") {
        throw InvalidIssueKey(
            "The issue key " +
            nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
            " does not name an issue; nothing is sent or opened");
    }
    return QUrl::toPercentEncoding(
               QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), {}, ".")
        .toStdString();
}

}  // namespace

std::string worklogPath(std::string_view issueKey) {
    return "/rest/api/2/issue/" + pathSegment(issueKey) + "/worklog/";
}

std::string worklogBody(std::string_view email, std::int64_t seconds) {
    nlohmann::ordered_json body;
    body["author"]["emailAddress"] = email;
    body["comment"] = kWorklogComment;
    body["timeSpentSeconds"] = std::to_string(seconds);
    return body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string issuePageUrl(std::string_view jiraBaseUrl, std::string_view issueKey) {
    return std::string(jiraBaseUrl) + "/browse/" + pathSegment(issueKey);
}

std::string tokenPageUrl(std::string_view jiraBaseUrl) {
    return std::string(jiraBaseUrl) +
           "/secure/ViewProfile.jspa?selectedTab=com.atlassian.pats.pats-plugin:"
           "jira-user-personal-access-tokens";
}

}  // namespace kestro::app::remote
