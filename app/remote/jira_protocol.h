#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "app/remote/http_client.h"
#include "base/clock.h"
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

// Who a Jira user is, as "/myself" and a worklog's "author" describe him: his user name
// ("name", else "key"), which stays when his address changes, and his address.
struct JiraAccount {
    std::string name;
    std::string emailAddress;

    bool known() const { return !name.empty() || !emailAddress.empty(); }
    bool operator==(const JiraAccount&) const = default;
    // "ipetrov (ivan@kestro.example)", for the console and the screens.
    std::string description() const;
};

// The account a user object of Jira's describes; unknown when it names neither.
JiraAccount jiraAccountOf(const nlohmann::json& user);
// By the user name where both have one, in any case as Jira takes it; else by the
// address, in any case as the mail system reads it. Unknown accounts are nobody's.
bool sameJiraAccount(const JiraAccount& a, const JiraAccount& b);

// Jira's form of a moment: "2026-12-16T10:15:30.000+0300", to the millisecond, in the zone
// of `offset` (the offset's seconds are dropped, as Jira writes none).
std::string jiraTime(base::Instant at, base::Microseconds offset);
// Jira's time stamps: "2026-12-16T10:15:30.000+0000" (the offset without a colon, or
// "Z"); none for anything else.
std::optional<base::Instant> parseJiraTime(std::string_view text);

// {"author":{"emailAddress":…},"comment":…,"timeSpentSeconds":"<digits>","started":…},
// compact UTF-8; the seconds are a JSON string, `started` in Jira's form (jiraTime).
std::string worklogBody(std::string_view email, std::int64_t seconds, std::string_view started);

// The issue's worklogs, as Jira lists them: "/rest/api/2/issue/<key>/worklog", from the
// page that starts at startAt on ("?startAt=<n>" unless it is the first). Throws
// InvalidIssueKey.
std::string worklogListPath(std::string_view issueKey, std::int64_t startAt = 0);

// A request to Jira with the token in its Authorization header. Throws RequestError when
// the token cannot be sent in a header (a pasted line break would start a header of its
// own).
HttpRequest jiraRequest(std::string_view jiraBaseUrl, const std::string& token, std::string method,
                        std::string_view path);

// Booking `seconds` that began at `started` on the issue for the author: the worklog
// request as it goes out. Throws InvalidIssueKey and RequestError.
HttpRequest worklogRequest(std::string_view jiraBaseUrl, const std::string& token,
                           std::string_view issueKey, std::string_view email, std::int64_t seconds,
                           std::string_view started);

// Throws InvalidIssueKey.
std::string issuePageUrl(std::string_view jiraBaseUrl, std::string_view issueKey);
std::string tokenPageUrl(std::string_view jiraBaseUrl);

}  // namespace kestro::app::remote
