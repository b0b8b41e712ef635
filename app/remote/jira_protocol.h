#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/remote/http_client.h"
#include "base/error.h"

namespace kestro::app::remote {

// Jira REST API version 2: the paths after the Jira origin, the worklog body and the two
// pages opened in the browser.

inline constexpr std::string_view kMyselfPath = "/rest/api/2/myself";
// resolution = Unresolved AND assignee in (currentUser()), at most 10.
inline constexpr std::string_view kUnresolvedIssuesPath =
    "/rest/api/2/search?maxResults=10&jql=resolution%20%3D%20Unresolved%20AND%20assignee%20in%"
    "20(currentUser())";
inline constexpr std::string_view kSearchContentType = "application/json; charset=UTF-8";
inline constexpr std::string_view kWorklogContentType = "application/json; charset=utf-8";
inline constexpr std::string_view kWorklogComment =
    "Создано автоматически с помощью Kestro Time Tracker";

// A key that cannot stand for an issue in a path: empty, "." or "..", or one that Qt's URL
// handling would turn into another path (".x"). Percent-encoding does not help there, as
// URL handling decodes "%2E" and then resolves dot segments.
class InvalidIssueKey : public base::Error {
public:
    using base::Error::Error;
};

// The issue key is one path segment, percent-encoded: a key from the server cannot
// change which path is asked for. Throws InvalidIssueKey.
std::string worklogPath(std::string_view issueKey);

// {"author":{"emailAddress":…},"comment":…,"timeSpentSeconds":"<digits>"}, compact UTF-8;
// the seconds are a JSON string.
std::string worklogBody(std::string_view email, std::int64_t seconds);

// The issue's worklogs, as Jira lists them: "/rest/api/2/issue/<key>/worklog", from the
// page that starts at startAt on ("?startAt=<n>" unless it is the first). Throws
// InvalidIssueKey.
std::string worklogListPath(std::string_view issueKey, std::int64_t startAt = 0);

// A request to Jira with the token in its Authorization header. Throws RequestError when
// the token cannot be sent in a header (a pasted line break would start a header of its
// own).
HttpRequest jiraRequest(std::string_view jiraBaseUrl, const std::string& token, std::string method,
                        std::string_view path);

// Booking `seconds` on the issue for the author: the worklog request as it goes out.
// Throws InvalidIssueKey and RequestError.
HttpRequest worklogRequest(std::string_view jiraBaseUrl, const std::string& token,
                           std::string_view issueKey, std::string_view email, std::int64_t seconds);

// Throws InvalidIssueKey.
std::string issuePageUrl(std::string_view jiraBaseUrl, std::string_view issueKey);
std::string tokenPageUrl(std::string_view jiraBaseUrl);

}  // namespace kestro::app::remote
