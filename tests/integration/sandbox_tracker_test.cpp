// The tracker signing in, reporting and booking against the sandbox over real sockets:
// the bytes each request carries, what the sandbox makes of them, and how sign-in and
// reports recover once a server answers again.
#include <gtest/gtest.h>

#include <QUrl>
#include <functional>
#include <string>
#include <vector>

#include "app/remote/jira_protocol.h"
#include "app/remote/reply_decoding.h"
#include "app/remote/tracker_protocol.h"
#include "tests/support/virtual_clock.h"

#include "tests/integration/sandbox_fixture.h"

namespace kestro::sandbox_test {
namespace {

// A stored Jira token makes sign-in use a bearer token, so every request below can be predicted
// down to its body.
TEST_F(SandboxTest, EveryRequestArrivesWithItsMethodPathHeadersAndExactBody) {
    credentials.entries["jiraToken"] = "pat-sandbox";
    tracker->initState();
    // A non-empty tracker token means the whole sign-in sequence has finished before any other
    // request is sent.
    ASSERT_TRUE(test::spinUntil([&] { return !tracker->reporter().trackerToken().empty(); }));
    const std::string email = "ivan.petrov@kestro.example";
    ASSERT_EQ(tracker->reporter().email(), email);
    const std::string macaddr = tracker->reporter().macaddr();

    // One after the other: requests in flight together may arrive in any order.
    auto ping = tracker->reporter().httpWRKPing();
    ASSERT_TRUE(settle(ping));
    auto search = tracker->httpGetMyUnresolvedIssues();
    ASSERT_TRUE(settle(search));
    auto booking = tracker->httpAddWorklogForCurrentUser("KT-101", 3600);
    ASSERT_TRUE(settle(booking));
    ASSERT_FALSE(ping.hasError() || search.hasError() || booking.hasError());

    // The password is derived as the client derives it, so the login and register bodies can be
    // compared byte for byte.
    const std::string password =
        app::remote::derivePassword(kSecrets.passwordPrefix, email, kSecrets.passwordSuffix);
    const std::string credentialsBody =
        "{\"username\":\"" + email + "\",\"password\":\"" + password + "\"}";
    // Empty process and task names match the ping body below, where both fields are sent as empty
    // strings.
    const std::string sig =
        app::remote::signActivity(email, macaddr, "", "", kSecrets.signatureSecret);
    struct Expected {
        std::string method;
        std::string target;
        std::string authorization;
        std::string contentType;
        std::string body;
    };
    const std::string json = "application/json; charset=UTF-8";
    // The work began when the tracker started, in the zone of this machine then.
    const base::Instant began = *tracker->fields().taskStartedAt;
    const std::string started = app::remote::jiraTime(began, clock.localZone(began).offset);
    // Login appears twice because the expected sequence has a login, then a register, then another
    // login; the ping is sent with UTF-8 in capitals and the worklog with lowercase utf-8, and the
    // comparison is exact.
    const std::vector<Expected> expected = {
        {"GET", "/rest/api/2/myself", "Bearer pat-sandbox", "", ""},
        {"POST", "/api/user/login/", "", json, credentialsBody},
        {"POST", "/api/user/register/", "", json, credentialsBody},
        {"POST", "/api/user/login/", "", json, credentialsBody},
        {"POST", "/api/tracker/ping/", "Token " + tracker->reporter().trackerToken(), json,
         R"({"process_name":"","jira_task_name":"","is_idle":false,"client_version":"1.0.0","sig":")" +
             sig + R"(","macaddr":")" + macaddr + "\"}"},
        {"GET", std::string(app::remote::kUnresolvedIssuesPath), "Bearer pat-sandbox", json, ""},
        {"POST", "/rest/api/2/issue/KT-101/worklog/", "Bearer pat-sandbox",
         "application/json; charset=utf-8",
         "{\"author\":{\"emailAddress\":\"ivan.petrov@kestro.example\"},\"comment\":\"Создано "
         "автоматически с помощью Kestro Time Tracker\",\"timeSpentSeconds\":\"3600\","
         "\"started\":\"" +
             started + "\"}"},
    };
    const auto& requests = server.requests();
    // The size is checked first so the indexed loop cannot read past the recorded requests.
    ASSERT_EQ(requests.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // The target labels each failure; it is not unique, because both logins share it.
        SCOPED_TRACE(expected[i].target);
        EXPECT_EQ(requests[i].method, expected[i].method);
        EXPECT_EQ(requests[i].target, expected[i].target);
        // Requests expected without a header are compared with an empty string, so a header that
        // is absent must read back as empty.
        EXPECT_EQ(requests[i].header("Authorization"), expected[i].authorization);
        EXPECT_EQ(requests[i].header("Content-Type"), expected[i].contentType);
        EXPECT_EQ(requests[i].body, expected[i].body);
    }

    const nlohmann::json state = server.state();
    ASSERT_EQ(state["reports"].size(), 1u);
    EXPECT_EQ(state["reports"][0]["macaddr"], macaddr);
    // The sandbox recomputed the signature with the same secret, so a mismatch in any signed field
    // would show here as false.
    EXPECT_EQ(state["reports"][0]["signature_verified"], true);
    ASSERT_EQ(state["worklogs"].size(), 1u);
    EXPECT_EQ(state["worklogs"][0]["timeSpentSeconds"], "3600");
    // The search yielded four rows, and the first joins the issue key and summary with " - ".
    EXPECT_EQ(tracker->fields().issueRows.size(), 4u);
    EXPECT_EQ(tracker->fields().issueRows[0].text, "KT-101 - Исправить расчёт отпускных");
}

TEST_F(SandboxTest, SandboxRefusesReportsWithAWrongTokenOrSignature) {
    tracker->initState();
    ASSERT_TRUE(test::spinUntil([&] { return !tracker->reporter().trackerToken().empty(); }));
    const std::string token = tracker->reporter().trackerToken();
    const std::string macaddr = tracker->reporter().macaddr();
    const std::string goodSig = app::remote::signActivity(
        "ivan.petrov@kestro.example", macaddr, "Проводник", "KT-101", kSecrets.signatureSecret);
    struct Case {
        const char* name;
        std::string token;
        std::string sig;
        int status;
        nlohmann::json reply;
    };
    // Only the first case should be stored; the count after the loop expects exactly one report,
    // so neither refusal may leave a trace.
    const Case cases[] = {
        {"signed by the client", token, goodSig, 200, {{"status", "ok"}}},
        {"unknown token", "0000", goodSig, 401, {{"detail", "Invalid token."}}},
        {"signature of other fields",
         token,
         app::remote::signActivity("ivan.petrov@kestro.example", macaddr, "Проводник", "KT-102",
                                   kSecrets.signatureSecret),
         400,
         {{"detail", "Invalid signature"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string body =
            app::remote::activityReportBody({"Проводник", "KT-101", false, c.sig, macaddr});
        auto reply = http.send({"POST",
                                origin + "/api/tracker/ping/",
                                {{"Authorization", "Token " + c.token},
                                 {"Content-Type", "application/json; charset=UTF-8"}},
                                body});
        ASSERT_TRUE(settle(reply));
        const auto response = reply.get();
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(app::remote::parseJsonReply(response, "POST /api/tracker/ping/"), c.reply);
    }
    EXPECT_EQ(server.state()["reports"].size(), 1u);
}

// httpMyself still resolves to the fault body despite a 503, while httpWRKLoginUser rejects a 201
// even though it is a 2xx status.
TEST_F(SandboxTest, StatusesAreLookedAtOnlyBySignIn) {
    server.setFault("myself", status(503));
    auto myself = tracker->reporter().httpMyself();
    server.setFault("login", status(201));
    auto login = tracker->reporter().httpWRKLoginUser();
    ASSERT_TRUE(settle(myself) && settle(login));
    EXPECT_EQ(myself.get(), (nlohmann::json{{"detail", "Sandbox fault"}}));
    EXPECT_EQ(errorOf(login), "Bad status code");
}

TEST_F(SandboxTest, ReportsGoOutAgainWithinOnePeriodAfterTheServerAnswersAgain) {
    tracker->initState();
    ASSERT_TRUE(test::spinUntil([&] { return !tracker->reporter().trackerToken().empty(); }));
    // One successful ping first makes sure the fault below interrupts a report cycle that is
    // already running.
    ASSERT_TRUE(test::spinUntil([&] { return console.count("Ping success") >= 1; }, 8000));

    // A silent connection leaves the client waiting; the console line shows it gave up after 5 s
    // without data, and 15000 ms leaves room for that wait.
    server.setFault("ping", connection(Fault::Connection::Silent));
    ASSERT_TRUE(test::spinUntil(
        [&] { return console.count("POST /api/tracker/ping/: no data for 5 s, abandoned") == 1; },
        15000));
    server.clearFaults();
    // The count is taken after the faults are cleared, so only a report sent once the server
    // answers again can raise it; 5500 ms allows one period with a small margin.
    const std::size_t reportsBefore = server.state()["reports"].size();
    EXPECT_TRUE(
        test::spinUntil([&] { return server.state()["reports"].size() > reportsBefore; }, 5500))
        << "no report within one period of the server answering again";
}

// Each key must reach the server as a single percent-encoded path segment that decodes back to the
// key; the keys "." and ".." must never be sent.
TEST_F(SandboxTest, IssueKeysArriveAsOneSegmentAndDotKeysNotAtAll) {
    credentials.entries["jiraToken"] = "pat-sandbox";
    tracker->initState();
    ASSERT_TRUE(test::spinUntil([&] { return !tracker->reporter().email().empty(); }));
    const std::string prefix = "/rest/api/2/issue/";
    const std::string suffix = "/worklog/";
    // Gathers the worklog targets recorded so far; it is called before and after each booking to
    // find the one new request.
    const auto bookings = [&] {
        std::vector<std::string> targets;
        for (const auto& request : server.requests()) {
            if (request.target.starts_with(prefix)) {
                targets.push_back(request.target);
            }
        }
        return targets;
    };
    // Every one of these keys settles without error, yet the sandbox stores a worklog only for
    // KT-101, as the check after the loop shows.
    for (const std::string key : {"KT-101", "...", "a/b", "../x", "..%2F", "ЗАДАЧА-1", "a?b#c"}) {
        SCOPED_TRACE(key);
        const std::size_t before = bookings().size();
        auto booking = tracker->httpAddWorklogForCurrentUser(key, 600);
        ASSERT_TRUE(settle(booking));
        EXPECT_FALSE(booking.hasError()) << errorOf(booking);
        ASSERT_EQ(bookings().size(), before + 1);
        const std::string target = bookings().back();
        ASSERT_TRUE(target.ends_with(suffix)) << target;
        // The segment between prefix and suffix is cut out: for the key a/b it must come out
        // encoded, for example a%2Fb, which holds no slash and decodes to a/b; for ..%2F the
        // percent sign itself must be escaped for decoding to return the key.
        const std::string segment =
            target.substr(prefix.size(), target.size() - prefix.size() - suffix.size());
        EXPECT_EQ(segment.find('/'), std::string::npos) << target;
        EXPECT_EQ(QUrl::fromPercentEncoding(QByteArray::fromStdString(segment)).toStdString(), key);
    }
    ASSERT_EQ(server.state()["worklogs"].size(), 1u);
    EXPECT_EQ(server.state()["worklogs"][0]["issue"], "KT-101");

    // These two keys are refused before sending: the error names the reason, and a 100 ms pause
    // gives any stray request time to arrive before the count is compared.
    for (const std::string key : {".", ".."}) {
        SCOPED_TRACE(key);
        const std::size_t before = bookings().size();
        auto booking = tracker->httpAddWorklogForCurrentUser(key, 600);
        ASSERT_TRUE(settle(booking));
        EXPECT_NE(errorOf(booking).find("does not name an issue"), std::string::npos);
        test::spinFor(100);
        EXPECT_EQ(bookings().size(), before);
    }
}

TEST_F(SandboxTest, SignInRecoversOnceJiraAnswersAgain) {
    // A reset on the Jira profile request makes sign-in fail at its first step.
    server.setFault("myself", connection(Fault::Connection::Reset));
    tracker->initState();
    ASSERT_TRUE(test::spinUntil([&] {
        return console.containsLineStartingWith("Sign-in failed (GET /rest/api/2/myself: ");
    }));
    // The failure line is expected to be the newest console line and to announce the 5 s retry.
    EXPECT_TRUE(console.lines().back().ends_with("; trying again in 5 s"))
        << console.lines().back();
    server.clearFaults();
    // 7000 ms covers the 5 s retry delay, so the token can only appear if the retry succeeded
    // after the faults were cleared.
    EXPECT_TRUE(test::spinUntil([&] { return !tracker->reporter().trackerToken().empty(); }, 7000));
}

// The tracker's own time is virtual, so that an interval of minutes passes at once; its
// requests go to the sandbox over real sockets.
TEST(SandboxBooking, ChoosingAnIssueThenAnotherBooksTheFirstAtTheSandbox) {
    // The server runs on a real clock because it serves real sockets, while the tracker below runs
    // on a virtual clock.
    base::QtClock serverClock;
    sandbox::SandboxServer server(serverClock, kServerSecrets);
    const std::string origin = serveOnLoopback(server);
    ASSERT_FALSE(origin.empty());
    // A copy of the secrets with both base URLs pointed at the sandbox, so Jira and tracker
    // requests reach the same server.
    app::remote::RemoteSettings remote = kSecrets;
    remote.jiraBaseUrl = remote.trackerBaseUrl = origin;

    test::VirtualClock clock;
    test::FakeCredentialStore credentials{clock};
    credentials.entries["jiraToken"] = "pat-sandbox";
    QTemporaryDir dir;
    app::settings::SettingsStore store{clock, credentials,
                                       dir.filePath(QStringLiteral("settings.json"))};
    app::remote::QtHttpClient http{clock};
    std::mt19937_64 random{std::random_device{}()};
    channels::ChannelRegistry channels{clock};
    test::ConsoleCapture console;
    app::active_window::ActiveWindow activeWindow{channels};
    app::system_idle::SystemIdle systemIdle{std::make_unique<test::FakeIdleChecker>(clock)};
    test::FakeSessionWatcher session{clock};
    app::booking::BookingOutbox bookings(
        clock, http, remote.jiraBaseUrl,
        app::booking::OutboxFile(dir.filePath(QStringLiteral("outbox.json"))));
    MainScreenState tracker(app::AppServices{clock, store, http, remote, random, channels,
                                             activeWindow, systemIdle, session, bookings});
    // Each poll first runs the virtual timers that are due; without this, timers scheduled on the
    // virtual clock would never fire while the test waits.
    const auto runUntil = [&](const std::function<bool()>& condition) {
        return test::spinUntil([&] {
            clock.runPending();
            return condition();
        });
    };

    tracker.initState();
    ASSERT_TRUE(runUntil([&] { return !tracker.reporter().trackerToken().empty(); }));
    tracker.refreshIssues();
    ASSERT_TRUE(runUntil([&] { return tracker.fields().issueRows.size() == 4; }));
    tracker.changeJiraTask(tracker.fields().issueRows.at(0).key);
    // Ninety virtual seconds pass on the first issue, so switching away books exactly "90" seconds
    // to KT-101.
    clock.advance(std::chrono::seconds(90));
    tracker.changeJiraTask(tracker.fields().issueRows.at(1).key);
    ASSERT_TRUE(runUntil([&] { return server.state()["worklogs"].size() == 1; }));
    const nlohmann::json worklog = server.state()["worklogs"][0];
    EXPECT_EQ(worklog["issue"], "KT-101");
    EXPECT_EQ(worklog["author"], "ivan.petrov@kestro.example");
    EXPECT_EQ(worklog["timeSpentSeconds"], "90");
    // The second row's key, KT-102, is now the chosen task.
    EXPECT_EQ(tracker.fields().jiraTaskName, "KT-102");
    // The tracker is disposed while the services it was built from are still alive.
    tracker.dispose();
}

}  // namespace
}  // namespace kestro::sandbox_test
