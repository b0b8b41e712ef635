// The Jira stand-in over real loopback sockets: worklogs booked, listed and paged as Jira
// does, refused when malformed, for an unknown issue or a foreign token, and booked or not
// under each fault of the worklog endpoint.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QRegularExpression>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tests/sandbox/sandbox_server_fixture.h"
#include "tests/support/virtual_clock.h"

namespace kestro::sandbox_test {
namespace {

const std::string kWorklogPath = "/rest/api/2/issue/KT-101/worklog/";
const std::string kWorklogListPath = "/rest/api/2/issue/KT-101/worklog";
const std::string kWorklogBody =
    R"({"author":{"emailAddress":"ivan.petrov@kestro.example"},"comment":"Booked",)"
    R"("timeSpentSeconds":"3600"})";

std::string worklogRequest(const std::string& body) {
    return "POST " + kWorklogPath +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer x\r\n"
           "Content-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Reads a date as a client reads Jira's, "2026-12-16T10:15:30.000+0000"; nullopt for any
// other form.
std::optional<base::Instant> jiraInstant(const nlohmann::json& value) {
    static const QRegularExpression form(
        QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d{4}$)"));
    if (!value.is_string() || !form.match(QString::fromStdString(value)).hasMatch()) {
        return std::nullopt;
    }
    const QDateTime parsed =
        QDateTime::fromString(QString::fromStdString(value), Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        return std::nullopt;
    }
    return base::Instant(std::chrono::milliseconds(parsed.toMSecsSinceEpoch()));
}

// Who the token belongs to and the unresolved issues, for the tracker's own query only;
// without an accepted token a page, not JSON, as Jira answers.
TEST_F(SandboxServerTest, MyselfAndSearchAnswerAsJiraDoes) {
    server.requireJiraToken("right");
    const Headers right = {{"Authorization", "Bearer right"}};
    const HttpReply myself = http("GET", "/rest/api/2/myself", right);
    EXPECT_EQ(myself.status, 200);
    EXPECT_EQ(nlohmann::json::parse(myself.body.toStdString(), nullptr, false),
              (nlohmann::json{{"name", "ipetrov"},
                              {"emailAddress", "Ivan.Petrov@Kestro.Example"},
                              {"displayName", "Иван Петров"},
                              {"active", true},
                              {"office", "Zürich"}}));

    const std::string search = "/rest/api/2/search";
    const std::string query =
        "?maxResults=10&jql=resolution%20%3D%20Unresolved%20AND%20assignee%20in%20(currentUser())";
    const HttpReply issues = http("GET", search + query, right);
    EXPECT_EQ(issues.status, 200);
    const nlohmann::json found = nlohmann::json::parse(issues.body.toStdString(), nullptr, false);
    EXPECT_EQ(found["startAt"], 0);
    EXPECT_EQ(found["maxResults"], 10);
    EXPECT_EQ(found["total"], 4);
    nlohmann::json keys = nlohmann::json::array();
    for (const auto& issue : found["issues"]) {
        keys.push_back(issue["key"]);
    }
    EXPECT_EQ(keys, (nlohmann::json{"KT-101", "KT-102", "KT-103", "KT-104"}));
    EXPECT_EQ(found["issues"][0]["fields"]["summary"], "Исправить расчёт отпускных");
    for (const std::string other : {"", "?maxResults=10", "?jql=x&maxResults=10"}) {
        SCOPED_TRACE(other);
        const HttpReply refused = http("GET", search + other, right);
        EXPECT_EQ(refused.status, 400);
        EXPECT_EQ(refused.body.toStdString(),
                  R"({"errorMessages":["The sandbox answers only the tracker's own query"]})");
    }

    const std::string targets[] = {"/rest/api/2/myself", search + query};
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
    const base::Instant first(sys_days(year(2026) / December / 16) + hours(10) + minutes(15) +
                              seconds(30) + microseconds(123'456));
    test::VirtualClock jiraClock(first);
    sandbox::SandboxServer jira(jiraClock, {"prefix-", "-suffix", "signature secret"});
    port = jira.listenOnLoopback();
    ASSERT_NE(port, 0);
    const Headers bearer = {{"Authorization", "Bearer x"}, {"Content-Type", "application/json"}};

    const HttpReply posted = http("POST", kWorklogPath, bearer, kWorklogBody);
    ASSERT_EQ(posted.status, 201) << posted.body.toStdString();
    jiraClock.advance(milliseconds(90'500));
    // Seconds as a number, a start given with another offset and the path without its
    // slash, all of which Jira takes.
    const HttpReply givenStart =
        http("POST", kWorklogListPath, bearer,
             R"({"author":{"emailAddress":"ivan.petrov@kestro.example"},"comment":"Earlier",)"
             R"("timeSpentSeconds":90,"started":"2026-12-16T13:00:00.250+0300"})");
    ASSERT_EQ(givenStart.status, 201) << givenStart.body.toStdString();
    ASSERT_EQ(http("POST", "/rest/api/2/issue/KT-102/worklog/", bearer, kWorklogBody).status, 201);

    const HttpReply listed = http("GET", kWorklogListPath, bearer);
    ASSERT_EQ(listed.status, 200);
    nlohmann::json list = nlohmann::json::parse(listed.body.toStdString());
    EXPECT_EQ(list["startAt"], 0);
    EXPECT_EQ(list["maxResults"], 2);
    EXPECT_EQ(list["total"], 2);
    ASSERT_EQ(list["worklogs"].size(), 2u) << list;
    EXPECT_EQ(http("GET", kWorklogListPath + "/", bearer).body, listed.body);
    // Pages, as a busy issue gives them.
    struct Page {
        const char* query;
        int startAt;
        int maxResults;
        std::vector<std::size_t> worklogs;
    };
    const Page pages[] = {
        {"?startAt=0&maxResults=1", 0, 1, {0}},     {"?startAt=1", 1, 2, {1}},
        {"?maxResults=5&startAt=1", 1, 5, {1}},     {"?startAt=7", 2, 2, {}},
        {"?startAt=-1&maxResults=x", 0, 2, {0, 1}},
    };
    for (const Page& p : pages) {
        SCOPED_TRACE(p.query);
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

    nlohmann::json booked = list["worklogs"][0];
    EXPECT_TRUE(booked["id"].is_string()) << booked;
    EXPECT_NE(booked["id"], list["worklogs"][1]["id"]);
    EXPECT_TRUE(booked["issueId"].is_string()) << booked;
    // Jira names the token's owner as it stores the address, whatever the body said.
    EXPECT_EQ(booked["author"]["emailAddress"], "Ivan.Petrov@Kestro.Example");
    EXPECT_EQ(booked["author"]["name"], "ipetrov");
    EXPECT_EQ(booked["author"]["displayName"], "Иван Петров");
    EXPECT_EQ(booked["comment"], "Booked");
    EXPECT_TRUE(booked["timeSpentSeconds"].is_number_integer()) << booked;
    EXPECT_EQ(booked["timeSpentSeconds"], 3600);
    // Without a start of its own, a worklog starts when it arrived, to the millisecond.
    EXPECT_EQ(booked["started"], "2026-12-16T10:15:30.123+0000");
    EXPECT_EQ(jiraInstant(booked["started"]), std::chrono::floor<milliseconds>(first));
    EXPECT_EQ(booked["created"], booked["started"]);
    EXPECT_EQ(booked["updated"], booked["started"]);
    EXPECT_EQ(nlohmann::json::parse(posted.body.toStdString()), booked);

    nlohmann::json earlier = list["worklogs"][1];
    EXPECT_EQ(earlier["timeSpentSeconds"], 90);
    EXPECT_EQ(earlier["started"], "2026-12-16T10:00:00.250+0000");
    EXPECT_EQ(earlier["created"], "2026-12-16T10:17:00.623+0000");
    EXPECT_EQ(jiraInstant(earlier["created"]),
              std::chrono::floor<milliseconds>(first + milliseconds(90'500)));
    EXPECT_EQ(nlohmann::json::parse(givenStart.body.toStdString()), earlier);

    // The page's state keeps its members as they were, the body's own values among them.
    nlohmann::json state = jira.state()["worklogs"][0];
    EXPECT_EQ(state["at"], "2026-12-16T10:15:30+00:00");
    EXPECT_EQ(state["issue"], "KT-101");
    EXPECT_EQ(state["author"], "ivan.petrov@kestro.example");
    EXPECT_EQ(state["timeSpentSeconds"], "3600");
    EXPECT_EQ(state["comment"], "Booked");
    EXPECT_EQ(state["id"], booked["id"]);
    EXPECT_EQ(state["started"], booked["started"]);
}

TEST_F(SandboxServerTest, WorklogListRefusesUnknownIssuesAndForeignTokens) {
    server.requireJiraToken("right");
    const Headers right = {{"Authorization", "Bearer right"}};
    const Headers wrong = {{"Authorization", "Bearer wrong"}};
    const HttpReply unknown = http("GET", "/rest/api/2/issue/KT-999/worklog", right);
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(nlohmann::json::parse(unknown.body.toStdString(), nullptr, false),
              (nlohmann::json{{"errorMessages", {"Issue Does Not Exist"}}}));

    const HttpReply refused = http("GET", kWorklogListPath, wrong);
    EXPECT_EQ(refused.status, 401);
    EXPECT_EQ(refused.body, http("GET", "/rest/api/2/myself", wrong).body);
    Headers wrongJson = wrong;
    wrongJson.emplace_back("Content-Type", "application/json");
    EXPECT_EQ(http("POST", kWorklogPath, wrongJson, kWorklogBody).status, 401);
    EXPECT_EQ(http("GET", kWorklogListPath, right).body,
              R"({"maxResults":0,"startAt":0,"total":0,"worklogs":[]})");
}

TEST_F(SandboxServerTest, MalformedWorklogsAreRefusedAndNotRecorded) {
    const Headers bearer = {{"Authorization", "Bearer x"}, {"Content-Type", "application/json"}};
    const auto withMembers = [](const std::string& members) {
        return R"({"author":{"emailAddress":"a@b.c"},"comment":"c",)" + members + "}";
    };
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
    EXPECT_TRUE(server.state()["worklogs"].empty()) << server.state()["worklogs"];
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
        EXPECT_EQ(control("POST", R"({"worklog":null})").second, nlohmann::json::object());
        EXPECT_EQ(listed(), before.get<int>() + (c.recorded ? 1 : 0));
    }
}

}  // namespace
}  // namespace kestro::sandbox_test
