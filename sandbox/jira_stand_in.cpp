/*
 * Answers Jira's REST requests from a fixed set of issues and an in-memory list of booked
 * worklogs. route picks the endpoint by method and path before anything is done and returns an
 * action that, when run, checks the bearer token first and only then searches, books or lists.
 * Booking records nothing when any check fails, and dates each worklog by the clock to the
 * millisecond. Listing and the page's view read the same list in the order worklogs arrived.
 */
#include "sandbox/jira_stand_in.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <functional>
#include <limits>

namespace kestro::sandbox {

namespace {

// The search endpoint compares everything after '?' with this text byte for byte, so another order
// of the parameters or another percent-encoding of the same query is refused with 400.
constexpr const char* kExpectedSearchQuery =
    "maxResults=10&jql=resolution%20%3D%20Unresolved%20AND%20assignee%20in%20(currentUser())";

struct SandboxIssue {
    const char* key;
    const char* id;
    const char* summary;
};
// The four issues every search returns and the only ones a worklog can be booked on or listed for;
// each is found by its key or its id.
constexpr SandboxIssue kIssues[] = {
    {"KT-101", "10101", "Исправить расчёт отпускных"},
    {"KT-102", "10102", "Обновить шаблон квартального отчёта"},
    {"KT-103", "10103", "Перенести справочник сотрудников"},
    {"KT-104", "10104", "Настроить резервное копирование"},
};

// Jira takes an issue's key or its number in a path.
const SandboxIssue* issueOf(const std::string& encodedKeyOrId) {
    // The path segment arrives percent-encoded and is decoded before comparing, so an encoded key
    // finds the same issue; any other text gives nullptr and then 404.
    const std::string keyOrId =
        QUrl::fromPercentEncoding(QByteArray::fromStdString(encodedKeyOrId)).toStdString();
    const auto it = std::find_if(std::begin(kIssues), std::end(kIssues), [&](const auto& issue) {
        return keyOrId == issue.key || keyOrId == issue.id;
    });
    return it == std::end(kIssues) ? nullptr : it;
}

Reply noSuchIssue() {
    return json(404, {{"errorMessages", {"Issue Does Not Exist"}}});
}

// What Jira answers a token it does not accept: a page, not JSON.
Reply unauthorized() {
    return Reply{401, "<html><body>Unauthorized</body></html>", "text/html;charset=UTF-8", {}};
}

base::Instant toMilliseconds(base::Instant instant) {
    return std::chrono::floor<std::chrono::milliseconds>(instant);
}

// Jira's form of a worklog's dates, "2026-12-16T15:45:30.000+0530", in the sandbox's zone.
std::string jiraTime(base::Instant instant) {
    // kZoneOffset is 330 minutes, giving the zone text +0530. The clock time is the UTC time of
    // the instant moved by the offset, so 10:15:30 UTC shows as 15:45:30.000+0530.
    const auto offset = static_cast<int>(JiraStandIn::kZoneOffset.count());
    const int away = offset < 0 ? -offset : offset;
    const QString zone =
        QString::asprintf("%c%02d%02d", offset < 0 ? '-' : '+', away / 60, away % 60);
    return (utc(instant + JiraStandIn::kZoneOffset)
                .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")) +
            zone)
        .toStdString();
}

// Reads a "started" a client gives in Jira's form, with any offset.
std::optional<base::Instant> parseJiraTime(const std::string& text) {
    // Only Jira's form gets past this pattern, with exactly three fraction digits and an offset
    // without a colon; a text that fits but names no real date still fails isValid below.
    static const QRegularExpression form(
        QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d{4}$)"));
    const QString value = QString::fromStdString(text);
    if (!form.match(value).hasMatch()) {
        return std::nullopt;
    }
    const QDateTime parsed = QDateTime::fromString(value, Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        return std::nullopt;
    }
    return base::Instant(std::chrono::milliseconds(parsed.toMSecsSinceEpoch()));
}

// Jira takes the seconds as a number or as its text; either way a whole number above 0.
std::optional<std::int64_t> wholeSeconds(const nlohmann::json& value) {
    std::int64_t seconds = 0;
    if (value.is_number_unsigned()) {
        // Above the signed range it must not be read as signed.
        if (value.get<std::uint64_t>() >
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        seconds = value.get<std::int64_t>();
    } else if (value.is_number_integer()) {
        seconds = value.get<std::int64_t>();
    } else if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        // from_chars must use the whole text: "60" gives 60, while "60s", " 60" and "+60" are
        // refused; "-60" is read and then refused below, as are 0 and "0".
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
        if (error != std::errc() || end != text.data() + text.size()) {
            return std::nullopt;
        }
    } else {
        return std::nullopt;
    }
    return seconds > 0 ? std::optional(seconds) : std::nullopt;
}

}  // namespace

// The lambdas keep a reference to request, so the request must outlive any call of the returned
// act. The endpoint name is known without checking the token, so a fault set for an endpoint
// applies to requests whose token would be refused too.
std::optional<Route> JiraStandIn::route(const RecordedRequest& request, const QString& path) {
    // Jira refuses a token it does not accept before it looks at anything else.
    const auto endpoint = [this, &request](std::string name, std::function<Reply()> act) {
        return Route{std::move(name), [this, &request, act = std::move(act)] {
                         return authorized(request) ? act() : unauthorized();
                     }};
    };
    const bool get = request.method == "GET";
    const bool post = request.method == "POST";
    if (get && path == QStringLiteral("/rest/api/2/myself")) {
        return endpoint("myself", [this, &request] {
            nlohmann::json user = userJson(userOf(request));
            // Outside ASCII, so that a reply read in the wrong charset shows it.
            user["office"] = "Zürich";
            return json(200, user);
        });
    }
    if (get && path == QStringLiteral("/rest/api/2/search")) {
        return endpoint("search", [this, &request] { return search(request); });
    }
    // Jira takes the path with and without the slash at the end.
    static const QRegularExpression worklogPath(
        QStringLiteral("^/rest/api/2/issue/([^/]+)/worklog/?$"));
    // Any method but GET or POST on a worklog path, and any path not matched above, falls through
    // to nullopt; the key may be any text without a slash.
    if (const auto match = worklogPath.match(path); (get || post) && match.hasMatch()) {
        const std::string key = match.captured(1).toStdString();
        if (post) {
            return endpoint("worklog", [this, &request, key] { return addWorklog(request, key); });
        }
        return endpoint("worklogs", [this, &request, key] { return worklogs(request, key); });
    }
    return std::nullopt;
}

void JiraStandIn::addUser(std::string token, std::string name, std::string emailAddress,
                          std::string displayName) {
    _users[std::move(token)] = {std::move(name), std::move(emailAddress), std::move(displayName)};
}

// The token of a bearer header; nullopt for any other authorization or none.
std::optional<std::string> JiraStandIn::tokenOf(const RecordedRequest& request) {
    // "Bearer " with an empty token arrives as "Bearer": servers trim header values.
    const std::string authorization = request.header("Authorization");
    // The prefix check is case-sensitive: "Bearer abc" gives "abc", "Bearer" and "Bearer " give an
    // empty token, and "bearer abc" or "Basic abc" give nullopt.
    if (authorization != "Bearer" && authorization.rfind("Bearer ", 0) != 0) {
        return std::nullopt;
    }
    return authorization.size() > 7 ? authorization.substr(7) : "";
}

bool JiraStandIn::authorized(const RecordedRequest& request) const {
    const auto token = tokenOf(request);
    // A request with no bearer header is always refused. Without requireToken every bearer token
    // passes, an empty one included; with it, only that token or one of addUser's.
    return token && (!_token || *token == *_token || _users.count(*token) > 0);
}

// The user every other token belongs to, with the case of the address as Jira stores it.
const JiraStandIn::User& JiraStandIn::userOf(const RecordedRequest& request) const {
    static const User defaultUser{"ipetrov", "Ivan.Petrov@Kestro.Example", "Иван Петров"};
    const auto token = tokenOf(request);
    // A token not in _users, an empty one, or a missing one all give the default user; the static
    // lives for the whole program, so the returned reference stays valid.
    const auto it = token ? _users.find(*token) : _users.end();
    return it == _users.end() ? defaultUser : it->second;
}

// As Jira describes a person, in /myself and as a worklog's author.
nlohmann::json JiraStandIn::userJson(const User& user) {
    return {{"name", user.name},
            {"key", user.name},
            {"emailAddress", user.emailAddress},
            {"displayName", user.displayName},
            {"active", true}};
}

Reply JiraStandIn::search(const RecordedRequest& request) const {
    const auto question = request.target.find('?');
    if (question == std::string::npos ||
        request.target.substr(question + 1) != kExpectedSearchQuery) {
        return json(400, {{"errorMessages", {"The sandbox answers only the tracker's own query"}}});
    }
    nlohmann::json issues = nlohmann::json::array();
    for (const auto& issue : kIssues) {
        issues.push_back({{"key", issue.key}, {"fields", {{"summary", issue.summary}}}});
    }
    return json(200,
                {{"startAt", 0}, {"maxResults", 10}, {"total", issues.size()}, {"issues", issues}});
}

// Checks run in a fixed order, each returning before anything is stored: unknown issue 404, wrong
// shape 400 with errorMessages, then bad seconds or started 400 naming the member. Members of the
// author besides emailAddress are ignored.
Reply JiraStandIn::addWorklog(const RecordedRequest& request, const std::string& encodedKey) {
    const SandboxIssue* issue = issueOf(encodedKey);
    if (issue == nullptr) {
        return noSuchIssue();
    }
    const auto body = parseObject(request.body);
    if (!body || !body->contains("author") || !(*body)["author"].is_object() ||
        !isText((*body)["author"], "emailAddress") || !isText(*body, "comment") ||
        !body->contains("timeSpentSeconds")) {
        return json(400, {{"errorMessages", {"Malformed worklog"}}});
    }
    // As Jira says which member it cannot take.
    const auto malformed = [](const std::string& member, const std::string& mustBe) {
        return json(400, {{"errorMessages", nlohmann::json::array()},
                          {"errors", {{member, member + " must be " + mustBe}}}});
    };
    const auto seconds = wholeSeconds((*body)["timeSpentSeconds"]);
    if (!seconds) {
        return malformed("timeSpentSeconds", "a whole number of seconds above 0");
    }
    // Floored to the millisecond so that the stored date equals what jiraTime prints and what a
    // later listing returns.
    const base::Instant received = toMilliseconds(_clock.nowUtc());
    base::Instant started = received;
    std::optional<std::string> startedAsSent;
    // A started that is present but not text, such as a number or null, is refused like a
    // malformed text; an absent one takes the time of booking.
    if (body->contains("started")) {
        const auto given = isText(*body, "started")
                               ? parseJiraTime((*body)["started"].get<std::string>())
                               : std::nullopt;
        if (!given) {
            return malformed("started", "like 2026-12-16T10:15:30.000+0000");
        }
        started = *given;
        startedAsSent = (*body)["started"].get<std::string>();
    }
    // A worklog's author is whoever the token belongs to, whatever the body says.
    _worklogs.push_back({std::to_string(10001 + _worklogs.size()), issue->key, issue->id,
                         (*body)["author"]["emailAddress"], userOf(request),
                         (*body)["timeSpentSeconds"], *seconds, (*body)["comment"], started,
                         startedAsSent, received});
    // The id just stored counts worklogs over all issues, so the first is 10001 and the third
    // 10003 whichever issue each is on; timeSpentSeconds is stored as the body gave it, so "60"
    // stays text.
    return json(201, jiraWorklog(_worklogs.back()));
}

// An issue's worklogs in the order they arrived, all of them unless the query asks for a
// page ("startAt", "maxResults"), as Jira pages them.
Reply JiraStandIn::worklogs(const RecordedRequest& request, const std::string& encodedKey) const {
    const SandboxIssue* issue = issueOf(encodedKey);
    if (issue == nullptr) {
        return noSuchIssue();
    }
    const QUrlQuery query(QUrl::fromEncoded(QByteArray::fromStdString(request.target)));
    const auto number = [&query](const QString& name, qsizetype fallback) -> qsizetype {
        bool ok = false;
        const qsizetype value = query.queryItemValue(name).toLongLong(&ok);
        return ok && value >= 0 ? value : fallback;
    };
    nlohmann::json all = nlohmann::json::array();
    for (const Worklog& worklog : _worklogs) {
        if (worklog.issue == issue->key) {
            all.push_back(jiraWorklog(worklog));
        }
    }
    const qsizetype total = static_cast<qsizetype>(all.size());
    // A missing, non-numeric or negative startAt or maxResults falls back to 0 or the total. With
    // 5 worklogs on the issue, startAt=3&maxResults=10 gives items 3 and 4; startAt=9 is clamped
    // to 5 and, like maxResults=0, gives an empty page.
    const qsizetype startAt = std::min(number(QStringLiteral("startAt"), 0), total);
    const qsizetype maxResults = number(QStringLiteral("maxResults"), total);
    nlohmann::json page = nlohmann::json::array();
    for (qsizetype i = startAt; i < total && i - startAt < maxResults; ++i) {
        page.push_back(all[static_cast<std::size_t>(i)]);
    }
    return json(
        200,
        {{"startAt", startAt}, {"maxResults", maxResults}, {"total", total}, {"worklogs", page}});
}

// Both author and updateAuthor are the token's user, not the body's emailAddress, and updated
// repeats created.
nlohmann::json JiraStandIn::jiraWorklog(const Worklog& worklog) {
    return {{"id", worklog.id},
            {"issueId", worklog.issueId},
            {"author", userJson(worklog.user)},
            {"updateAuthor", userJson(worklog.user)},
            {"comment", worklog.comment},
            {"timeSpentSeconds", worklog.seconds},
            {"started", jiraTime(worklog.started)},
            {"created", jiraTime(worklog.created)},
            {"updated", jiraTime(worklog.created)}};
}

// "at" is the booking time in UTC to the second, unlike the zoned dates of the API; started is the
// body's text when one was sent, otherwise the booking time in Jira's form.
nlohmann::json JiraStandIn::worklogsReceived() const {
    nlohmann::json received = nlohmann::json::array();
    for (const Worklog& worklog : _worklogs) {
        received.push_back(
            {{"at", isoSeconds(worklog.created)},
             {"id", worklog.id},
             {"issue", worklog.issue},
             {"author", worklog.author},
             {"booked_as", worklog.user.name},
             {"timeSpentSeconds", worklog.timeSpentSeconds},
             {"comment", worklog.comment},
             {"started", worklog.startedAsSent.value_or(jiraTime(worklog.started))}});
    }
    return received;
}

}  // namespace kestro::sandbox
