// The tracker's Jira requests: the user's unresolved issues and worklogs.
#include "app/remote/jira_protocol.h"
#include "app/remote/reply_decoding.h"
#include "app/tracker/main_screen_state.h"
#include "base/console.h"

namespace kestro::app::tracker {

namespace {

// Returns a reference into `object`, so it is valid only while that JSON lives. Anything but an
// object with a string member `name` throws base::Error naming `issueKey`.
const std::string& textMember(const nlohmann::json& object, const char* name,
                              const std::string& issueKey) {
    if (!object.is_object() || !object.contains(name) || !object[name].is_string()) {
        throw base::Error("Issue " + issueKey + " has no \"" + name + "\" text");
    }
    return object[name].get_ref<const std::string&>();
}

}  // namespace

// A reply without an "issues" array throws and leaves the old issues and rows as they were.
// Otherwise the issues are replaced, the rows are rebuilt inside setState, and the whole reply is
// returned.
base::Future<nlohmann::json> MainScreenState::httpGetMyUnresolvedIssues() {
    co_await base::bindTo(lifetime());
    remote::HttpRequest request = remote::jiraRequest(
        _services.remote.jiraBaseUrl, _fields.jiraToken, "GET", remote::kUnresolvedIssuesPath);
    request.headers.push_back({"Content-Type", std::string(remote::kSearchContentType)});
    const std::string summary = request.summary();
    const remote::HttpResponse response = co_await _services.http.send(std::move(request));
    nlohmann::json reply = remote::parseJsonReply(response, summary);
    base::consoleLine(reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    if (!reply.is_object() || !reply.contains("issues") || !reply["issues"].is_array()) {
        throw base::Error("The search reply holds no \"issues\" list");
    }
    _fields.issues = reply["issues"].get<std::vector<nlohmann::json>>();
    _fields.issuesLoading = true;
    setState([this] { rebuildIssueRows(); });
    co_return reply;
}

void MainScreenState::rebuildIssueRows() {
    _fields.issueRows.clear();
    for (std::size_t i = 0; i < _fields.issues.size(); ++i) {
        const nlohmann::json& issue = _fields.issues[i];
        // Before a key is known, errors name the issue by index, for example "Issue at position 2
        // has no "key" text".
        const std::string& key = textMember(issue, "key", "at position " + std::to_string(i));
        // An issue without "fields" gets an empty object, so textMember then throws for the
        // missing summary, naming the issue's key.
        const nlohmann::json& fields = issue.is_object() && issue.contains("fields")
                                           ? issue["fields"]
                                           : nlohmann::json::object();
        const std::string& summary = textMember(fields, "summary", key);
        // For key ABC-1 with summary Fix, the row text is "ABC-1 - Fix", and position is the
        // issue's index in issues.
        _fields.issueRows.push_back({key, i, key + " - " + summary});
    }
    _fields.issuesLoading = false;
}

base::Future<void> MainScreenState::httpAddWorklogForCurrentUser(std::string issueKey,
                                                                 std::int64_t seconds) {
    const base::Instant now = clock().nowUtc();
    // Without a running task the interval starts and ends now; the seconds passed in are still
    // booked as given.
    return httpAddWorklog(std::move(issueKey), seconds, _fields.taskStartedAt.value_or(now), now);
}

base::Future<void> MainScreenState::httpAddWorklog(std::string issueKey, std::int64_t seconds,
                                                   base::Instant from, base::Instant to) {
    co_await base::bindTo(lifetime());
    // An empty key, or fewer than kShortestBookedSeconds seconds, books nothing and completes at
    // once.
    if (issueKey.empty() || seconds < booking::kShortestBookedSeconds) {
        co_return;
    }
    booking::Booking booking;
    booking.issueKey = std::move(issueKey);
    booking.seconds = seconds;
    // The account is the outbox's to fill in: the current token's, once Jira has named it.
    booking.intervalStart = from;
    booking.intervalEnd = to;
    co_await _services.bookings.add(std::move(booking));
}

}  // namespace kestro::app::tracker
