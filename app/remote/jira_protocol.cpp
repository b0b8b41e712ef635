/*
 * Builds Jira REST paths, requests and worklog bodies, and converts Jira user objects and time
 * stamps. An issue key reaches a path or URL only through two steps: pathSegment percent-encodes
 * it, then keepingItsPath checks that Qt leaves the built path unchanged. Either step throws
 * InvalidIssueKey.
 */
#include "app/remote/jira_protocol.h"

#include <QByteArray>
#include <QDateTime>
#include <QRegularExpression>
#include <QString>
#include <QUrl>
#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>

namespace kestro::app::remote {

namespace {

// The key is quoted as a JSON string with invalid UTF-8 replaced, so whatever bytes it holds
// appear as one quoted value in the message.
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
    // Nothing is exempted, and "." is added to the set to encode. So "A/B" becomes "A%2FB" and "."
    // becomes "%2E".
    return QUrl::toPercentEncoding(
               QString::fromUtf8(issueKey.data(), static_cast<qsizetype>(issueKey.size())), {}, ".")
        .toStdString();
}

// Qt's network stack decodes "%2E" and then resolves dot segments, and this version of Qt
// also drops a segment of a dot and one more character (".x"): the path that would go out
// is not the one built. Such a key is refused rather than sent somewhere else.
std::string keepingItsPath(std::string path, std::string_view issueKey) {
    // The path is parsed strictly behind a fixed origin, then compared fully encoded with its
    // dot-segment-normalized form. A parse failure or any difference refuses the key.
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
    // A startAt of zero or less adds no query: 0 gives ".../worklog", and 50 gives
    // ".../worklog?startAt=50".
    return startAt > 0 ? path + "?startAt=" + std::to_string(startAt) : path;
}

HttpRequest jiraRequest(std::string_view jiraBaseUrl, const std::string& token, std::string method,
                        std::string_view path) {
    HttpRequest request;
    request.method = std::move(method);
    // The base URL is joined as given with no separator added; the path supplies the leading
    // slash.
    request.url = std::string(jiraBaseUrl) + std::string(path);
    // The URL is set first because the RequestError for a refused token uses request.summary().
    request.headers.push_back(
        authorizationHeader(request, "Bearer", token, "the Jira token (setting \"jiraToken\")"));
    return request;
}

HttpRequest worklogRequest(std::string_view jiraBaseUrl, const std::string& token,
                           std::string_view issueKey, std::string_view email, std::int64_t seconds,
                           std::string_view started) {
    // worklogPath is evaluated before jiraRequest runs, so a bad key throws InvalidIssueKey before
    // the token is checked.
    HttpRequest request = jiraRequest(jiraBaseUrl, token, "POST", worklogPath(issueKey));
    request.headers.push_back({"Content-Type", std::string(kWorklogContentType)});
    request.body = worklogBody(email, seconds, started);
    return request;
}

std::string worklogBody(std::string_view email, std::int64_t seconds, std::string_view started) {
    // ordered_json keeps members in insertion order. 5400 seconds goes out as the JSON string
    // "5400".
    nlohmann::ordered_json body;
    body["author"]["emailAddress"] = email;
    body["comment"] = kWorklogComment;
    body["timeSpentSeconds"] = std::to_string(seconds);
    body["started"] = started;
    return body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string JiraAccount::description() const {
    // Gives "name (address)" when both are known, whichever one is known when only one is, and ""
    // for an unknown account.
    if (name.empty()) {
        return emailAddress;
    }
    return emailAddress.empty() ? name : name + " (" + emailAddress + ")";
}

JiraAccount jiraAccountOf(const nlohmann::json& user) {
    // Absent or non-string members read as empty, so a malformed user object yields an unknown
    // account instead of throwing.
    const auto text = [&user](const char* member) -> std::string {
        const auto found = user.find(member);
        return found != user.end() && found->is_string() ? found->get<std::string>()
                                                         : std::string();
    };
    if (!user.is_object()) {
        return {};
    }
    std::string name = text("name");
    // An empty or missing "name" falls back to "key".
    return {name.empty() ? text("key") : std::move(name), text("emailAddress")};
}

bool sameJiraAccount(const JiraAccount& a, const JiraAccount& b) {
    const auto same = [](const std::string& x, const std::string& y) {
        // An empty left side never matches, so two unknown accounts are never the same. When both
        // names exist, the addresses are ignored.
        return !x.empty() && QString::fromStdString(x).compare(QString::fromStdString(y),
                                                               Qt::CaseInsensitive) == 0;
    };
    if (!a.name.empty() && !b.name.empty()) {
        return same(a.name, b.name);
    }
    return same(a.emailAddress, b.emailAddress);
}

std::string jiraTime(base::Instant at, base::Microseconds offset) {
    // Offset seconds are truncated and the instant is floored to milliseconds. Example:
    // 07:15:30.123 UTC with offset +3h gives minutes 180. The clock is shifted by 10,800,000 ms to
    // 10:15:30.123, giving "…T10:15:30.123+0300". An offset of -5h30m gives the zone "-0530".
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(offset).count();
    const auto milliseconds =
        std::chrono::floor<std::chrono::milliseconds>(at).time_since_epoch().count();
    // The wall-clock time of that zone, written as if it were UTC, then the zone.
    const QDateTime local =
        QDateTime::fromMSecsSinceEpoch(milliseconds + minutes * 60'000, Qt::UTC);
    const QString zone = QStringLiteral("%1%2%3")
                             .arg(minutes < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                             .arg(std::abs(minutes) / 60, 2, 10, QLatin1Char('0'))
                             .arg(std::abs(minutes) % 60, 2, 10, QLatin1Char('0'));
    return (local.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")) + zone).toStdString();
}

std::optional<base::Instant> parseJiraTime(std::string_view text) {
    QString value = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // Qt reads offsets as "+00:00"; Jira writes "+0000".
    static const QRegularExpression compactOffset(QStringLiteral("([+-]\\d\\d)(\\d\\d)$"));
    // Only four offset digits at the very end are rewritten, so "+0300" becomes "+03:00" and "Z"
    // passes unchanged.
    value.replace(compactOffset, QStringLiteral("\\1:\\2"));
    const QDateTime parsed = QDateTime::fromString(value, Qt::ISODateWithMs);
    // A stamp with no offset parses as local time and is refused, so the result never depends on
    // this machine's zone.
    if (!parsed.isValid() || parsed.timeSpec() == Qt::LocalTime) {
        return std::nullopt;
    }
    return base::Instant(std::chrono::milliseconds(parsed.toMSecsSinceEpoch()));
}

std::string issuePageUrl(std::string_view jiraBaseUrl, std::string_view issueKey) {
    // The key goes through the same checks as for the worklog paths.
    return std::string(jiraBaseUrl) + keepingItsPath("/browse/" + pathSegment(issueKey), issueKey);
}

std::string tokenPageUrl(std::string_view jiraBaseUrl) {
    return std::string(jiraBaseUrl) +
           "/secure/ViewProfile.jspa?selectedTab=com.atlassian.pats.pats-plugin:"
           "jira-user-personal-access-tokens";
}

}  // namespace kestro::app::remote
