// The tracker talking to Jira, in virtual time: the issue search and worklog bookings.
#include <gtest/gtest.h>

#include "tests/support/tracker_remote_fixture.h"

namespace kestro::app::tracker {
namespace {

using namespace std::chrono_literals;
using namespace test::endpoints;
using test::delayed;
using test::FakeReply;
using test::header;
using test::html;
using test::json;
using test::TrackerRemoteTest;
using test::transportFailure;

// Builds a search reply with issues KT-1 to KT-count, each summarised "Задача номер i", and with
// "total" equal to count. A count of 0 gives an empty issues array.
std::string issuesReply(int count) {
    nlohmann::json issues = nlohmann::json::array();
    for (int i = 1; i <= count; ++i) {
        issues.push_back({{"key", "KT-" + std::to_string(i)},
                          {"fields", {{"summary", "Задача номер " + std::to_string(i)}}}});
    }
    return nlohmann::json{{"total", count}, {"issues", issues}}.dump();
}

// The counts run 12, then 0, then 3. Ending with exactly 3 rows proves that each reply replaces
// the lists rather than adding to them, and the 0 pass proves that an empty reply clears them.
TEST_F(TrackerRemoteTest, SearchReplacesTheIssuesAndRowsWithEveryIssueItGets) {
    startSignedIn();
    for (int count : {12, 0, 3}) {
        SCOPED_TRACE(count);
        http.queue(kSearch, json(200, issuesReply(count)));
        auto search = tracker->httpGetMyUnresolvedIssues();
        clock.runPending();
        ASSERT_TRUE(search.isSettled());
        EXPECT_FALSE(search.hasError());
        EXPECT_EQ(fields().issues.size(), static_cast<std::size_t>(count));
        ASSERT_EQ(fields().issueRows.size(), static_cast<std::size_t>(count));
        EXPECT_FALSE(fields().issuesLoading);
        if (count > 0) {
            // Rows keep the reply's order with zero-based positions, so the third of three has
            // position 2.
            EXPECT_EQ(fields().issueRows.back().text,
                      "KT-" + std::to_string(count) + " - Задача номер " + std::to_string(count));
            EXPECT_EQ(fields().issueRows.back().position, static_cast<std::size_t>(count - 1));
        }
    }
    // Only the last request is checked, since every search sends the same URL. The JQL is
    // percent-encoded with maxResults=10, yet the 12-issue reply gave 12 rows, so the reply is
    // taken whole whatever the limit.
    const remote::HttpRequest& search = http.sent.back();
    EXPECT_EQ(search.url,
              "https://jira.test/rest/api/2/search?maxResults=10&jql=resolution%20%3D%20Unresolved"
              "%20AND%20assignee%20in%20(currentUser())");
    EXPECT_EQ(header(search, "Content-Type"), "application/json; charset=UTF-8");
}

TEST_F(TrackerRemoteTest, FailedSearchLeavesThePreviousList) {
    startSignedIn();
    http.queue(kSearch, json(200, issuesReply(2)));
    // This first search only lays down a two-issue baseline, so its result is detached and never
    // checked.
    tracker->httpGetMyUnresolvedIssues().detach();
    clock.runPending();
    ASSERT_EQ(fields().issueRows.size(), 2u);

    // Four failure shapes: an HTTP 400, "issues" as an object, a top-level array, and a transport
    // failure. Each must report an error, keep the baseline's two issues and rows, and clear
    // issuesLoading.
    for (const FakeReply& bad :
         {json(400, R"({"errorMessages":["The value 'x' does not exist"]})"),
          json(200, R"({"issues":{}})"), json(200, "[]"), transportFailure("Connection refused")}) {
        http.queue(kSearch, bad);
        auto search = tracker->httpGetMyUnresolvedIssues();
        clock.runPending();
        EXPECT_TRUE(search.hasError());
        EXPECT_EQ(fields().issues.size(), 2u);
        EXPECT_EQ(fields().issueRows.size(), 2u);
        EXPECT_FALSE(fields().issuesLoading);
    }
}

// The second issue's summary is null. Rows built before it stay, KT-3 after it is never reached,
// the search reports an error, and issuesLoading stays true.
TEST_F(TrackerRemoteTest, IssueWithoutAKeyOrSummaryTextStopsTheRowsThere) {
    startSignedIn();
    http.queue(kSearch, json(200, R"({"issues":[
        {"key":"KT-1","fields":{"summary":"Первая"}},
        {"key":"KT-2","fields":{"summary":null}},
        {"key":"KT-3","fields":{"summary":"Третья"}}]})"));
    auto search = tracker->httpGetMyUnresolvedIssues();
    clock.runPending();
    EXPECT_TRUE(search.hasError());
    ASSERT_EQ(fields().issueRows.size(), 1u);
    EXPECT_EQ(fields().issueRows[0].text, "KT-1 - Первая");
    EXPECT_TRUE(fields().issuesLoading) << "the list must stay empty on the screen";
}

// The token put into credentials must come back as the Bearer header. The cases place the
// threshold between 59 and 60 seconds, and check that an empty key or negative seconds send
// nothing.
TEST_F(TrackerRemoteTest, WorklogIsBookedFromSixtySecondsOnAndForATaskOnly) {
    credentials.entries["jiraToken"] = "pat-9";
    startSignedIn();
    struct Case {
        std::string key;
        std::int64_t seconds;
        bool sent;
    };
    const Case cases[] = {{"KT-1", 59, false},
                          {"KT-1", 60, true},
                          {"", 3600, false},
                          {"KT-2", -5, false},
                          {"KT-2", 3600, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key + " " + std::to_string(c.seconds));
        // An empty key gets no reply queued, since no request may go out for it.
        const std::string path = c.key.empty() ? "" : remote::worklogPath(c.key);
        if (!c.key.empty()) {
            http.queue(worklog(c.key), json(201, R"({"id":"1"})"));
        }
        // Counting requests before the call lets each case demand exactly zero or exactly one new
        // request.
        const std::size_t before = http.sent.size();
        auto booking = tracker->httpAddWorklogForCurrentUser(c.key, c.seconds);
        clock.runPending();
        // The booking must settle even when nothing is sent.
        EXPECT_TRUE(booking.isSettled());
        EXPECT_EQ(http.sent.size(), before + (c.sent ? 1 : 0));
        if (c.sent) {
            const remote::HttpRequest& request = http.sent.back();
            EXPECT_EQ(request.url, "https://jira.test" + path);
            EXPECT_EQ(header(request, "Authorization"), "Bearer pat-9");
            EXPECT_EQ(header(request, "Content-Type"), "application/json; charset=utf-8");
            // The expected body is built with the protocol's own helpers, from the account's
            // e-mail and the running task's start with no offset.
            EXPECT_EQ(request.body,
                      remote::worklogBody("ivan@kestro.example", c.seconds,
                                          remote::jiraTime(*fields().taskStartedAt, 0s)));
        }
    }
}

TEST_F(TrackerRemoteTest, WorklogForAKeyThatCannotNameAnIssueIsNotSent) {
    startSignedIn();
    for (const char* key : {".", ".."}) {
        SCOPED_TRACE(key);
        // A fresh capture for each key keeps the first key's line out of the second key's check.
        test::ConsoleCapture lines;
        const std::size_t before = http.sent.size();
        tracker->httpAddWorklogForCurrentUser(key, 600).detach();
        clock.runPending();
        EXPECT_EQ(http.sent.size(), before);
        EXPECT_EQ(lines.lines(),
                  std::vector<std::string>{"Unhandled error: The issue key \"" + std::string(key) +
                                           "\" does not name an issue; nothing is sent or opened"});
    }
}

// A 404 and a transport failure. Both calls settle without an error, both bookings stay in the
// outbox, and the screen counts them apart: one waiting, one needing the user.
TEST_F(TrackerRemoteTest, AWorklogThatJiraRefusesOrCannotReachIsKeptNotLost) {
    startSignedIn();
    http.queue(worklog("KT-404"), json(404, R"({"errorMessages":["Issue does not exist"]})"));
    http.queue(worklog("KT-5"), transportFailure("Connection refused"));
    auto rejected = tracker->httpAddWorklogForCurrentUser("KT-404", 600);
    auto unreachable = tracker->httpAddWorklogForCurrentUser("KT-5", 600);
    clock.runPending();
    // Both calls are over once their request came back; both bookings wait in the outbox.
    EXPECT_TRUE(rejected.isSettled() && !rejected.hasError());
    EXPECT_TRUE(unreachable.isSettled() && !unreachable.hasError());
    EXPECT_EQ(bookings.pendingCount(), 2u);
    EXPECT_EQ(fields().bookings.waiting, 1u);
    EXPECT_EQ(fields().bookings.needsUser, 1u);
}

}  // namespace
}  // namespace kestro::app::tracker
