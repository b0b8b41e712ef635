// The Jira stand-in over real loopback sockets: worklogs booked, listed and paged as Jira
// does, dated in a zone of its own, refused when malformed, for an unknown issue or a
// foreign token, booked or not (or later) under each fault of the worklog endpoint, and
// the users its tokens belong to.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QRegularExpression>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tests/sandbox/sandbox_server_fixture.h"
#include "tests/support/skewed_clock.h"
#include "tests/support/virtual_clock.h"

namespace kestro::sandbox_test {
namespace {

// The booking path ends in a slash and the list path does not; the list test shows both forms
// answer alike, and a POST to the slashless path is taken too.
const std::string kWorklogPath = "/rest/api/2/issue/KT-101/worklog/";
const std::string kWorklogListPath = "/rest/api/2/issue/KT-101/worklog";
// The seconds are sent as a string. The sandbox answers with the integer 3600 but keeps the string
// in its state, and the lower-case address here differs in case from the one the default user's
// token carries.
const std::string kWorklogBody =
    R"({"author":{"emailAddress":"ivan.petrov@kestro.example"},"comment":"Booked",)"
    R"("timeSpentSeconds":"3600"})";

// Every test that builds its own server passes these, so those servers are built alike.
const sandbox::ServerSecrets kSecrets{"prefix-", "-suffix", "signature secret"};
// Until a token is required, any bearer token is accepted as the default user's, so "x" suffices
// for bookings and lists.
const Headers kBearerJson = {{"Authorization", "Bearer x"}, {"Content-Type", "application/json"}};

// Builds the raw bytes of a booking for RawConnection, which must read the socket itself because a
// fault may reset, close or never answer. Content-Length is body.size(), a count of bytes, so a
// non-ASCII body would still be framed correctly.
std::string worklogRequest(const std::string& body) {
    return "POST " + kWorklogPath +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer x\r\n"
           "Content-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The same booking as kWorklogBody with a "started" member added; the value is passed through
// unchecked, so malformed starts can be sent.
std::string worklogStartingAt(const std::string& started) {
    return R"({"author":{"emailAddress":"ivan.petrov@kestro.example"},"comment":"Booked",)"
           R"("timeSpentSeconds":"3600","started":")" +
           started + R"("})";
}

// 2026-12-16 10:15:30.123456 UTC: with a fraction below the millisecond, which Jira drops.
base::Instant sandboxStart() {
    using namespace std::chrono;
    // The microseconds show truncation: the sandbox lists this instant as ...30.123 and drops the
    // 456.
    return base::Instant(sys_days(year(2026) / December / 16) + hours(10) + minutes(15) +
                         seconds(30) + microseconds(123'456));
}

// Reads a date as a client reads Jira's, "2026-12-16T10:15:30.000+0000"; nullopt for any
// other form.
std::optional<base::Instant> jiraInstant(const nlohmann::json& value) {
    // Static, so the pattern is compiled once. It demands exactly three fraction digits and a
    // four-digit offset with no colon, so "Z", "+05:30" or a missing fraction all give nullopt.
    static const QRegularExpression form(
        QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d{4}$)"));
    // A number or null is refused before any parse, which is what lets a test expect nullopt for a
    // non-string date.
    if (!value.is_string() || !form.match(QString::fromStdString(value)).hasMatch()) {
        return std::nullopt;
    }
    const QDateTime parsed =
        QDateTime::fromString(QString::fromStdString(value), Qt::ISODateWithMs);
    // Catches strings that fit the pattern but name no real date or time, such as month 13.
    if (!parsed.isValid()) {
        return std::nullopt;
    }
    // Milliseconds since the epoch, comparable to floor<milliseconds> of a base::Instant or to an
    // instant built from whole milliseconds.
    return base::Instant(std::chrono::milliseconds(parsed.toMSecsSinceEpoch()));
}

// Who the token belongs to and the unresolved issues, for the tracker's own query only;
// without an accepted token a page, not JSON, as Jira answers.
TEST_F(SandboxServerTest, MyselfAndSearchAnswerAsJiraDoes) {
    // From here on, only "Bearer right" is accepted. The refusals further down show that any other
    // token, another scheme or no header at all gets 401.
    server.requireJiraToken("right");
    const Headers right = {{"Authorization", "Bearer right"}};
    const HttpReply myself = http("GET", "/rest/api/2/myself", right);
    EXPECT_EQ(myself.status, 200);
    // Parsing with exceptions off yields a discarded value on bad JSON, so an HTML body fails this
    // comparison instead of throwing out of the test.
    EXPECT_EQ(nlohmann::json::parse(myself.body.toStdString(), nullptr, false),
              (nlohmann::json{{"name", "ipetrov"},
                              {"key", "ipetrov"},
                              {"emailAddress", "Ivan.Petrov@Kestro.Example"},
                              {"displayName", "Иван Петров"},
                              {"active", true},
                              {"office", "Zürich"}}));

    const std::string search = "/rest/api/2/search";
    // The one query the sandbox answers, already percent-encoded: maxResults=10 plus the
    // unresolved-and-assigned-to-me JQL. Any other query string is refused with 400 below.
    const std::string query =
        "?maxResults=10&jql=resolution%20%3D%20Unresolved%20AND%20assignee%20in%20(currentUser())";
    const HttpReply issues = http("GET", search + query, right);
    EXPECT_EQ(issues.status, 200);
    const nlohmann::json found = nlohmann::json::parse(issues.body.toStdString(), nullptr, false);
    EXPECT_EQ(found["startAt"], 0);
    EXPECT_EQ(found["maxResults"], 10);
    // Four unresolved issues are seeded, and all of them fit in a page of ten, so total equals the
    // number of issues returned.
    EXPECT_EQ(found["total"], 4);
    nlohmann::json keys = nlohmann::json::array();
    for (const auto& issue : found["issues"]) {
        keys.push_back(issue["key"]);
    }
    EXPECT_EQ(keys, (nlohmann::json{"KT-101", "KT-102", "KT-103", "KT-104"}));
    EXPECT_EQ(found["issues"][0]["fields"]["summary"], "Исправить расчёт отпускных");
    // No query at all, maxResults without jql, and a different jql are all refused, even with the
    // accepted token; the token is checked first only in the loop below.
    for (const std::string other : {"", "?maxResults=10", "?jql=x&maxResults=10"}) {
        SCOPED_TRACE(other);
        const HttpReply refused = http("GET", search + other, right);
        EXPECT_EQ(refused.status, 400);
        EXPECT_EQ(refused.body.toStdString(),
                  R"({"errorMessages":["The sandbox answers only the tracker's own query"]})");
    }

    const std::string targets[] = {"/rest/api/2/myself", search + query};
    // A wrong token, the right token under another scheme, and no Authorization header: each gets
    // the same HTML page for both targets.
    const Headers foreign[] = {
        {{"Authorization", "Bearer wrong"}}, {{"Authorization", "Token right"}}, {}};
    for (const Headers& headers : foreign) {
        SCOPED_TRACE(headers.empty() ? "none" : headers[0].second);
        for (const std::string& target : targets) {
            const HttpReply refused = http("GET", target, headers);
            EXPECT_EQ(refused.status, 401);
            EXPECT_EQ(refused.body, "<html><body>Unauthorized</body></html>");
        }
    }
}

// What an outbox reads back after a booking whose outcome it does not know. The sandbox's
// clock is virtual so that the instants are known to the microsecond.
TEST_F(SandboxServerTest, WorklogListShowsEachPostedWorklogAsJiraDoes) {
    using namespace std::chrono;
    // The same instant sandboxStart() returns, spelled out because the expected dates below are
    // worked from it.
    const base::Instant first(sys_days(year(2026) / December / 16) + hours(10) + minutes(15) +
                              seconds(30) + microseconds(123'456));
    test::VirtualClock jiraClock(first);
    // A server of the test's own with a virtual clock; pointing the fixture's port at it sends the
    // http() calls there instead of to the fixture's server.
    sandbox::SandboxServer jira(jiraClock, {"prefix-", "-suffix", "signature secret"});
    port = jira.listenOnLoopback();
    ASSERT_NE(port, 0);
    const Headers bearer = {{"Authorization", "Bearer x"}, {"Content-Type", "application/json"}};

    const HttpReply posted = http("POST", kWorklogPath, bearer, kWorklogBody);
    ASSERT_EQ(posted.status, 201) << posted.body.toStdString();
    // 90.5 s later, so the second booking is created at 15:45:30.123 + 90.5 s = 15:47:00.623 in
    // the sandbox's zone, as checked below.
    jiraClock.advance(milliseconds(90'500));
    // Seconds as a number, a start given with another offset and the path without its
    // slash, all of which Jira takes.
    const HttpReply givenStart =
        http("POST", kWorklogListPath, bearer,
             R"({"author":{"emailAddress":"ivan.petrov@kestro.example"},"comment":"Earlier",)"
             R"("timeSpentSeconds":90,"started":"2026-12-16T13:00:00.250+0300"})");
    ASSERT_EQ(givenStart.status, 201) << givenStart.body.toStdString();
    // Booked on another issue, so it appears in neither KT-101's total nor its list.
    ASSERT_EQ(http("POST", "/rest/api/2/issue/KT-102/worklog/", bearer, kWorklogBody).status, 201);

    const HttpReply listed = http("GET", kWorklogListPath, bearer);
    ASSERT_EQ(listed.status, 200);
    nlohmann::json list = nlohmann::json::parse(listed.body.toStdString());
    EXPECT_EQ(list["startAt"], 0);
    // Without a maxResults in the query, the page size equals the total (2 here; an empty issue
    // answers 0, as another test shows).
    EXPECT_EQ(list["maxResults"], 2);
    EXPECT_EQ(list["total"], 2);
    ASSERT_EQ(list["worklogs"].size(), 2u) << list;
    // The trailing slash changes nothing: the body is compared byte for byte.
    EXPECT_EQ(http("GET", kWorklogListPath + "/", bearer).body, listed.body);
    // Pages, as a busy issue gives them.
    struct Page {
        const char* query;
        int startAt;
        int maxResults;
        std::vector<std::size_t> worklogs;
    };
    // startAt past the end is clamped to the total (7 gives 2 with no worklogs). A negative
    // startAt and a non-numeric maxResults fall back to 0 and the total. A page size larger than
    // what remains is echoed back as asked.
    const Page pages[] = {
        {"?startAt=0&maxResults=1", 0, 1, {0}},     {"?startAt=1", 1, 2, {1}},
        {"?maxResults=5&startAt=1", 1, 5, {1}},     {"?startAt=7", 2, 2, {}},
        {"?startAt=-1&maxResults=x", 0, 2, {0, 1}},
    };
    for (const Page& p : pages) {
        SCOPED_TRACE(p.query);
        // Each entry of a page must equal the same entry of the full list, so paging neither
        // reorders nor rewrites worklogs.
        const auto page = nlohmann::json::parse(
            http("GET", kWorklogListPath + p.query, bearer).body.toStdString());
        EXPECT_EQ(page["startAt"], p.startAt);
        EXPECT_EQ(page["maxResults"], p.maxResults);
        EXPECT_EQ(page["total"], 2);
        nlohmann::json expected = nlohmann::json::array();
        for (const std::size_t i : p.worklogs) {
            expected.push_back(list["worklogs"][i]);
        }
        EXPECT_EQ(page["worklogs"], expected);
    }

    // Index 0 is the first one booked, even though the second has the earlier start: the list
    // keeps booking order, not start order.
    nlohmann::json booked = list["worklogs"][0];
    EXPECT_TRUE(booked["id"].is_string()) << booked;
    EXPECT_NE(booked["id"], list["worklogs"][1]["id"]);
    EXPECT_TRUE(booked["issueId"].is_string()) << booked;
    // Jira names the token's owner as it stores the address, whatever the body said.
    EXPECT_EQ(booked["author"]["emailAddress"], "Ivan.Petrov@Kestro.Example");
    EXPECT_EQ(booked["author"]["name"], "ipetrov");
    EXPECT_EQ(booked["author"]["displayName"], "Иван Петров");
    EXPECT_EQ(booked["comment"], "Booked");
    // The body gave "3600" as a string; the listed worklog must carry an integer.
    EXPECT_TRUE(booked["timeSpentSeconds"].is_number_integer()) << booked;
    EXPECT_EQ(booked["timeSpentSeconds"], 3600);
    // Without a start of its own, a worklog starts when it arrived, to the millisecond, in
    // the sandbox's zone.
    EXPECT_EQ(booked["started"], "2026-12-16T15:45:30.123+0530");
    EXPECT_EQ(jiraInstant(booked["started"]), std::chrono::floor<milliseconds>(first));
    EXPECT_EQ(booked["created"], booked["started"]);
    EXPECT_EQ(booked["updated"], booked["started"]);
    // The reply to the POST is the same object the list later shows, so a client can compare
    // either.
    EXPECT_EQ(nlohmann::json::parse(posted.body.toStdString()), booked);

    nlohmann::json earlier = list["worklogs"][1];
    EXPECT_EQ(earlier["timeSpentSeconds"], 90);
    // 13:00:00.250 at +03:00 is 10:00:00.250 UTC, which is 15:30:00.250 at +05:30.
    EXPECT_EQ(earlier["started"], "2026-12-16T15:30:00.250+0530");
    EXPECT_EQ(earlier["created"], "2026-12-16T15:47:00.623+0530");
    EXPECT_EQ(jiraInstant(earlier["created"]),
              std::chrono::floor<milliseconds>(first + milliseconds(90'500)));
    EXPECT_EQ(nlohmann::json::parse(givenStart.body.toStdString()), earlier);

    // The page's state keeps its members as they were, the body's own values among them.
    nlohmann::json state = jira.state()["worklogs"][0];
    // State times are UTC to the second with a colon in the offset, unlike the dates in replies.
    EXPECT_EQ(state["at"], "2026-12-16T10:15:30+00:00");
    EXPECT_EQ(state["issue"], "KT-101");
    EXPECT_EQ(state["author"], "ivan.petrov@kestro.example");
    // The state keeps the body's own values, as the string seconds and the lower-case address
    // below show, while booked_as names the token's user.
    EXPECT_EQ(state["timeSpentSeconds"], "3600");
    EXPECT_EQ(state["comment"], "Booked");
    EXPECT_EQ(state["id"], booked["id"]);
    EXPECT_EQ(state["booked_as"], "ipetrov");
    EXPECT_EQ(state["started"], booked["started"]);
    EXPECT_EQ(jira.state()["worklogs"][1]["started"], "2026-12-16T13:00:00.250+0300");
}

// A start given with any offset is the same instant in the sandbox's zone, UTC+05:30,
// whatever day that makes it; the state keeps it as it was sent.
TEST_F(SandboxServerTest, StartedComesBackAsTheSameInstantInTheSandboxsZone) {
    using namespace std::chrono;
    struct Case {
        const char* sent;
        const char* listed;
        base::Instant instant;
    };
    // Every expected instant below is counted from midnight UTC of this day. For the second case,
    // 22:05:00.999 at -08:00 on the day before is 06:05:00.999 UTC on this day.
    const sys_days day = year(2026) / December / 16;
    // Cases that cross midnight either way, and a +05:45 offset that moves the start back 15
    // minutes (10:15:30.001 becomes 10:00:30.001). An offset equal to the zone's comes back
    // unchanged.
    const Case cases[] = {
        {"2026-12-16T10:15:30.000+0300", "2026-12-16T12:45:30.000+0530",
         base::Instant(day + hours(7) + minutes(15) + seconds(30))},
        {"2026-12-15T22:05:00.999-0800", "2026-12-16T11:35:00.999+0530",
         base::Instant(day + hours(6) + minutes(5) + milliseconds(999))},
        {"2026-12-16T23:59:59.500+0000", "2026-12-17T05:29:59.500+0530",
         base::Instant(day + hours(23) + minutes(59) + seconds(59) + milliseconds(500))},
        {"2026-12-16T10:15:30.001+0545", "2026-12-16T10:00:30.001+0530",
         base::Instant(day + hours(4) + minutes(30) + seconds(30) + milliseconds(1))},
        {"2026-12-16T08:00:00.000+0530", "2026-12-16T08:00:00.000+0530",
         base::Instant(day + hours(2) + minutes(30))},
    };
    test::VirtualClock jiraClock(sandboxStart());
    sandbox::SandboxServer jira(jiraClock, kSecrets);
    port = jira.listenOnLoopback();
    ASSERT_NE(port, 0);
    // One server for all cases, so after case i the list holds i + 1 worklogs, and the newest is
    // at index i.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.sent);
        // A minute before each booking, so case i is created at 15:45:30.123 + (i + 1) minutes,
        // which gives minutes 46 to 50 in the string built below.
        jiraClock.advance(minutes(1));
        const HttpReply posted = http("POST", kWorklogPath, kBearerJson, worklogStartingAt(c.sent));
        ASSERT_EQ(posted.status, 201) << posted.body.toStdString();
        const nlohmann::json list =
            nlohmann::json::parse(http("GET", kWorklogListPath, kBearerJson).body.toStdString());
        ASSERT_EQ(list["worklogs"].size(), i + 1) << list;
        const nlohmann::json& listed = list["worklogs"][i];
        EXPECT_EQ(nlohmann::json::parse(posted.body.toStdString()), listed);
        EXPECT_EQ(listed["started"], c.listed);
        EXPECT_EQ(jiraInstant(listed["started"]), c.instant);
        // Booked when it arrived, a minute after the one before, dated in the same zone.
        const std::string created = "2026-12-16T15:" + std::to_string(46 + i) + ":30.123+0530";
        EXPECT_EQ(listed["created"], created);
        EXPECT_EQ(listed["updated"], created);
        // However the listed start is rewritten, the state keeps the string exactly as it was
        // sent.
        EXPECT_EQ(jira.state()["worklogs"][i]["started"], c.sent);
    }
}

// A worklog acted on after its reply: the client sees the fault at once, and Jira books it
// once, when the time by its own clock has come, dated then.
TEST_F(SandboxServerTest, WorklogHandledLaterIsBookedOnceWhenItsTimeComes) {
    using namespace std::chrono;
    struct Case {
        const char* fault;
        Ending ending;
        int status;  // 0 when no reply comes
    };
    // Without a status, a delayed booking answers 503. The connection faults send no reply at all,
    // yet each of them still books the worklog 40 s later.
    const Case cases[] = {
        {R"({"status":504,"handled_after_ms":40000})", Ending::StillOpen, 504},
        {R"({"handled_after_ms":40000})", Ending::StillOpen, 503},
        {R"({"connection":"reset","handled_after_ms":40000})", Ending::Reset, 0},
        {R"({"connection":"close","handled_after_ms":40000})", Ending::Closed, 0},
        {R"({"connection":"silent","handled_after_ms":40000})", Ending::StillOpen, 0},
    };
    const std::string sent = "2026-12-16T13:15:00.000+0300";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        // A fresh server and clock for each case, so that each one starts with no worklogs and no
        // timers.
        test::VirtualClock jiraClock(sandboxStart());
        sandbox::SandboxServer jira(jiraClock, kSecrets);
        port = jira.listenOnLoopback();
        ASSERT_NE(port, 0);
        ASSERT_EQ(control("POST", std::string(R"({"worklog":)") + c.fault + "}").first, 200);

        RawConnection connection(port, worklogRequest(worklogStartingAt(sent)));
        ASSERT_TRUE(connection.sent());
        // A silent connection will never answer, so 300 ms is enough to see that it is still open;
        // every other ending gets up to 10 s to arrive.
        EXPECT_EQ(connection.receive(c.ending == Ending::StillOpen && c.status == 0 ? 300 : 10000),
                  c.ending);
        const auto reply = parseReply(connection.bytes());
        EXPECT_EQ(reply ? reply->status : 0, c.status) << connection.bytes();
        // Control requests are recorded too, so the count is two, not one.
        EXPECT_EQ(jira.requests().size(), 2u);  // the control request and the worklog
        // Clearing the fault does not take back a request already on its way.
        EXPECT_EQ(control("DELETE").first, 200);

        // One millisecond short of the 40,000 ms delay nothing is booked, and the last millisecond
        // books it. That pins the delay to the virtual clock and not to wall time.
        jiraClock.advance(milliseconds(39'999));
        EXPECT_TRUE(jira.state()["worklogs"].empty()) << jira.state()["worklogs"];
        jiraClock.advance(milliseconds(1));
        const nlohmann::json list =
            nlohmann::json::parse(http("GET", kWorklogListPath, kBearerJson).body.toStdString());
        ASSERT_EQ(list["total"], 1) << list;
        // 15:45:30.123 plus 40 s gives 15:46:10.123: the booking is dated when it is carried out,
        // not when it arrived. The start, 13:15 at +03:00, is 10:15 UTC, which is 15:45 here.
        EXPECT_EQ(list["worklogs"][0]["created"], "2026-12-16T15:46:10.123+0530");
        EXPECT_EQ(list["worklogs"][0]["started"], "2026-12-16T15:45:00.000+0530");
        EXPECT_EQ(jira.state()["worklogs"][0]["started"], sent);
        EXPECT_EQ(jira.state()["worklogs"][0]["at"], "2026-12-16T10:16:10+00:00");

        // An hour later there is still one worklog and no timer left, so the delayed booking ran
        // exactly once.
        jiraClock.advance(hours(1));
        EXPECT_EQ(jira.state()["worklogs"].size(), 1u);
        EXPECT_TRUE(jiraClock.activeTimers().empty());
    }
}

// Jira's clock set wrong against the client's: its dates move with it, while a worklog
// handled later waits for the time of the clock that drives both. A server that goes away
// leaves no timer of its own behind to run into it.
TEST_F(SandboxServerTest, UnderASkewedClockDatesMoveAndLaterWorkKeepsTheInnerSchedule) {
    using namespace std::chrono;
    struct Case {
        minutes skew;
        const char* created;       // the worklog booked at once
        const char* createdLater;  // the one booked 40 s later
    };
    const Case cases[] = {
        {minutes(10), "2026-12-16T15:55:30.123+0530", "2026-12-16T15:56:10.123+0530"},
        {minutes(-10), "2026-12-16T15:35:30.123+0530", "2026-12-16T15:36:10.123+0530"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skew.count());
        test::VirtualClock trackerClock(sandboxStart());
        // The server reads time through a clock offset by the skew from the tracker's clock, so
        // its dates move by ±10 minutes, while its timers are checked on trackerClock below.
        test::SkewedClock jiraClock(trackerClock, c.skew);
        auto jira = std::make_unique<sandbox::SandboxServer>(jiraClock, kSecrets);
        port = jira->listenOnLoopback();
        ASSERT_NE(port, 0);

        ASSERT_EQ(http("POST", kWorklogPath, kBearerJson, kWorklogBody).status, 201);
        sandbox::Fault later;
        later.status = 504;
        later.handledAfterMs = 40'000;
        jira->setFault("worklog", later);
        // Two delayed bookings, each with a timer on the inner clock, which is why two are active.
        ASSERT_EQ(http("POST", kWorklogPath, kBearerJson, kWorklogBody).status, 504);
        ASSERT_EQ(http("POST", kWorklogPath, kBearerJson, kWorklogBody).status, 504);
        EXPECT_EQ(trackerClock.activeTimers().size(), 2u);
        // At 39 s only the booking made at once is in the state; at 40 s both delayed ones land.
        trackerClock.advance(seconds(39));
        EXPECT_EQ(jira->state()["worklogs"].size(), 1u);
        trackerClock.advance(seconds(1));
        jira->clearFaults();
        const nlohmann::json list =
            nlohmann::json::parse(http("GET", kWorklogListPath, kBearerJson).body.toStdString());
        ASSERT_EQ(list["total"], 3) << list;
        EXPECT_EQ(list["worklogs"][0]["created"], c.created);
        // Both delayed bookings carry the same creation time, 40 s after the first one plus the
        // skew.
        EXPECT_EQ(list["worklogs"][1]["created"], c.createdLater);
        EXPECT_EQ(list["worklogs"][2]["created"], c.createdLater);
        EXPECT_TRUE(trackerClock.activeTimers().empty());

        jira->setFault("worklog", later);
        ASSERT_EQ(http("POST", kWorklogPath, kBearerJson, kWorklogBody).status, 504);
        EXPECT_EQ(trackerClock.activeTimers().size(), 1u);
        // Destroying the server must cancel its pending booking. Otherwise advancing the clock
        // afterwards would fire a timer belonging to a server that no longer exists.
        jira.reset();
        EXPECT_TRUE(trackerClock.activeTimers().empty());
        trackerClock.advance(minutes(1));
    }
}

// Each added user is known by his token, in /myself and as the author Jira gives his
// worklogs; any other token is the default user's, or refused once a token is required.
TEST_F(SandboxServerTest, EachTokenIsItsUsersInMyselfAndAsWorklogAuthor) {
    // Each added user is tied to one token. A token that matches no user is taken as the default
    // user's until a token is required.
    server.addJiraUser("token-of-anna", "apetrova", "Anna.Petrova@Kestro.Example", "Анна Петрова");
    server.addJiraUser("token-of-oleg", "osidorov", "Oleg.Sidorov@Kestro.Example", "Олег Сидоров");
    struct Case {
        const char* token;
        const char* name;
        const char* emailAddress;
        const char* displayName;
    };
    const Case cases[] = {
        {"token-of-anna", "apetrova", "Anna.Petrova@Kestro.Example", "Анна Петрова"},
        {"token-of-oleg", "osidorov", "Oleg.Sidorov@Kestro.Example", "Олег Сидоров"},
        {"any other", "ipetrov", "Ivan.Petrov@Kestro.Example", "Иван Петров"},
    };
    // Run twice, before and after a token is required. The second pass shows that added users'
    // tokens are still accepted once the required token is set, and that the required token is the
    // default user's.
    const auto check = [&](const char* stage) {
        SCOPED_TRACE(stage);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.token);
            const Headers bearer = {{"Authorization", std::string("Bearer ") + c.token},
                                    {"Content-Type", "application/json"}};
            const nlohmann::json user = {{"name", c.name},
                                         {"key", c.name},
                                         {"emailAddress", c.emailAddress},
                                         {"displayName", c.displayName},
                                         {"active", true}};
            // The myself reply is the author object plus an "office" member, which worklog authors
            // never carry.
            nlohmann::json myself = user;
            myself["office"] = "Zürich";
            const HttpReply answered = http("GET", "/rest/api/2/myself", bearer);
            EXPECT_EQ(answered.status, 200);
            EXPECT_EQ(nlohmann::json::parse(answered.body.toStdString(), nullptr, false), myself);

            const HttpReply posted = http("POST", kWorklogPath, bearer, kWorklogBody);
            ASSERT_EQ(posted.status, 201) << posted.body.toStdString();
            const nlohmann::json booked = nlohmann::json::parse(posted.body.toStdString());
            // Author and updateAuthor are both the token's user, whatever address the body gave.
            EXPECT_EQ(booked["author"], user);
            EXPECT_EQ(booked["updateAuthor"], user);
            const nlohmann::json list =
                nlohmann::json::parse(http("GET", kWorklogListPath, bearer).body.toStdString());
            EXPECT_EQ(list["worklogs"].back(), booked);
            EXPECT_EQ(server.state()["worklogs"].back()["booked_as"], c.name);
            // The state's author is always the body's address, while booked_as follows the token.
            EXPECT_EQ(server.state()["worklogs"].back()["author"], "ivan.petrov@kestro.example");
        }
    };
    check("any token accepted");

    // After this, only the tokens known to the sandbox pass: the two added users' and this one.
    server.requireJiraToken("any other");
    check("a token required");
    const Headers foreign = {{"Authorization", "Bearer token-of-nobody"}};
    EXPECT_EQ(http("GET", "/rest/api/2/myself", foreign).status, 401);
    EXPECT_EQ(http("GET", kWorklogListPath, foreign).status, 401);
}

TEST_F(SandboxServerTest, WorklogListRefusesUnknownIssuesAndForeignTokens) {
    server.requireJiraToken("right");
    const Headers right = {{"Authorization", "Bearer right"}};
    const Headers wrong = {{"Authorization", "Bearer wrong"}};
    // An issue the sandbox does not hold is a JSON 404, not an empty list.
    const HttpReply unknown = http("GET", "/rest/api/2/issue/KT-999/worklog", right);
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(nlohmann::json::parse(unknown.body.toStdString(), nullptr, false),
              (nlohmann::json{{"errorMessages", {"Issue Does Not Exist"}}}));

    const HttpReply refused = http("GET", kWorklogListPath, wrong);
    EXPECT_EQ(refused.status, 401);
    // A refused list gets the same HTML page as a refused myself.
    EXPECT_EQ(refused.body, http("GET", "/rest/api/2/myself", wrong).body);
    Headers wrongJson = wrong;
    wrongJson.emplace_back("Content-Type", "application/json");
    EXPECT_EQ(http("POST", kWorklogPath, wrongJson, kWorklogBody).status, 401);
    // An issue with no worklogs lists an empty page with maxResults 0, compared byte for byte,
    // including the member order.
    EXPECT_EQ(http("GET", kWorklogListPath, right).body,
              R"({"maxResults":0,"startAt":0,"total":0,"worklogs":[]})");
}

TEST_F(SandboxServerTest, MalformedWorklogsAreRefusedAndNotRecorded) {
    const Headers bearer = {{"Authorization", "Bearer x"}, {"Content-Type", "application/json"}};
    const auto withMembers = [](const std::string& members) {
        return R"({"author":{"emailAddress":"a@b.c"},"comment":"c",)" + members + "}";
    };
    // Seconds that are not digits, that overflow, that carry a suffix, or that are zero, negative,
    // fractional or boolean; a missing seconds member; starts without the "T", with "Z", with
    // month 13, or given as a number; and a body with no author.
    const std::string cases[] = {
        withMembers(R"("timeSpentSeconds":"abc")"),
        withMembers(R"("timeSpentSeconds":"99999999999999999999")"),
        withMembers(R"("timeSpentSeconds":"60s")"),
        withMembers(R"("timeSpentSeconds":"0")"),
        withMembers(R"("timeSpentSeconds":-60)"),
        withMembers(R"("timeSpentSeconds":1.5)"),
        withMembers(R"("timeSpentSeconds":true)"),
        withMembers(R"("other":"60")"),
        withMembers(R"("timeSpentSeconds":"60","started":"2026-12-16 10:15:30")"),
        withMembers(R"("timeSpentSeconds":"60","started":"2026-12-16T10:15:30.000Z")"),
        withMembers(R"("timeSpentSeconds":"60","started":"2026-13-16T10:15:30.000+0000")"),
        withMembers(R"("timeSpentSeconds":"60","started":1797416130000)"),
        R"({"comment":"c","timeSpentSeconds":"60"})",
    };
    for (const std::string& body : cases) {
        SCOPED_TRACE(body);
        EXPECT_EQ(http("POST", kWorklogPath, bearer, body).status, 400);
    }
    // No refused body leaves a worklog behind in the state.
    EXPECT_TRUE(server.state()["worklogs"].empty()) << server.state()["worklogs"];
    // The same author and comment with valid seconds are booked, so the refusals above came from
    // the members under test and not from the headers.
    EXPECT_EQ(http("POST", kWorklogPath, bearer, withMembers(R"("timeSpentSeconds":"60")")).status,
              201);
}

// Each way a booking can fail, set by hand through the control endpoint: what the client
// is left with, and whether Jira booked it all the same.
TEST_F(SandboxServerTest, WorklogFaultsActOnTheRequestOrNotAsTheySay) {
    struct Case {
        const char* fault;
        Ending ending;
        int status;  // 0 when no reply comes
        bool recorded;
    };
    // A 503 or a dropped connection can still book the worklog. Only "handled":false keeps it out,
    // and a fault with neither a status nor a connection answers 503.
    const Case cases[] = {
        {R"({})", Ending::StillOpen, 201, true},
        {R"({"status":503})", Ending::StillOpen, 503, true},
        {R"({"status":503,"handled":false})", Ending::StillOpen, 503, false},
        {R"({"status":500,"handled":false})", Ending::StillOpen, 500, false},
        {R"({"handled":false})", Ending::StillOpen, 503, false},
        {R"({"status":401,"handled":false})", Ending::StillOpen, 401, false},
        {R"({"connection":"reset"})", Ending::Reset, 0, true},
        {R"({"connection":"close"})", Ending::Closed, 0, true},
        {R"({"connection":"silent"})", Ending::StillOpen, 0, true},
        {R"({"connection":"reset","handled":false})", Ending::Reset, 0, false},
        {R"({"connection":"close","handled":false})", Ending::Closed, 0, false},
        {R"({"connection":"silent","handled":false})", Ending::StillOpen, 0, false},
    };
    const Headers bearer = {{"Authorization", "Bearer x"}};
    const auto listed = [&] {
        const HttpReply list = http("GET", kWorklogListPath, bearer);
        return nlohmann::json::parse(list.body.toStdString(), nullptr, false)["total"];
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        const auto [setStatus, set] =
            control("POST", std::string(R"({"worklog":)") + c.fault + "}");
        ASSERT_EQ(setStatus, 200) << set;
        const nlohmann::json before = listed();
        // Counted after the control request and the listing, so exactly one new request, the
        // booking, is expected.
        const std::size_t arrived = server.requests().size();

        RawConnection connection(port, worklogRequest(kWorklogBody));
        ASSERT_TRUE(connection.sent());
        // Long enough for the sandbox to act on the request, short for one that never will.
        EXPECT_EQ(connection.receive(c.ending == Ending::StillOpen && c.status == 0 ? 300 : 10000),
                  c.ending);
        const auto reply = parseReply(connection.bytes());
        EXPECT_EQ(reply ? reply->status : 0, c.status) << connection.bytes();

        ASSERT_EQ(server.requests().size(), arrived + 1);
        EXPECT_EQ(server.requests().back().target, kWorklogPath);
        EXPECT_EQ(server.requests().back().body, kWorklogBody);
        // Setting the worklog fault to null clears it and answers an empty object. It must be
        // cleared before listed() counts the worklogs.
        EXPECT_EQ(control("POST", R"({"worklog":null})").second, nlohmann::json::object());
        // The total grows by one only for the cases where the sandbox books the request despite
        // the fault.
        EXPECT_EQ(listed(), before.get<int>() + (c.recorded ? 1 : 0));
    }
}

}  // namespace
}  // namespace kestro::sandbox_test
