// The tracker's clients against the sandbox over real sockets: the bytes each request
// carries, and how replies that are late, broken or missing are handled.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <random>
#include <set>

#include "app/booking/booking_outbox.h"
#include "app/remote/jira_protocol.h"
#include "app/remote/qt_http_client.h"
#include "app/remote/reply_decoding.h"
#include "app/remote/tracker_protocol.h"
#include "app/tracker/main_screen_state.h"
#include "base/qt_clock.h"
#include "sandbox/sandbox_server.h"
#include "tests/support/console_capture.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_credential_store.h"
#include "tests/support/fake_idle_checker.h"
#include "tests/support/test_secrets.h"
#include "tests/support/virtual_clock.h"

namespace kestro {
namespace {

using app::tracker::MainScreenState;
using sandbox::Fault;

// Settings shared by every test: the base URLs stay empty here and are filled in once a sandbox
// port is known, while the password prefix and suffix and the signature secret are the same values
// the sandbox servers below are built with, so client and server derive the same password and the
// same signature.
const app::remote::RemoteSettings kSecrets{"", "", test::kPasswordPrefix, test::kPasswordSuffix,
                                           test::kSignatureSecret};

// Spins the event loop until the future holds a value or an error; returns false when the limit,
// 10 s unless given, passes first, so callers wrap it in ASSERT_TRUE.
template <typename T>
bool settle(base::Future<T>& future, int milliseconds = 10000) {
    return test::spinUntil([&] { return future.isSettled(); }, milliseconds);
}

// Turns a failed future into its message so tests can match it with find or starts_with; a future
// that yields a value gives "<no error>" instead, which matches no expected error text.
template <typename T>
std::string errorOf(base::Future<T>& future) {
    try {
        future.get();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<no error>";
}

// These four builders each return a default Fault with just one field set, so the case tables
// below stay one line per case.
Fault body(Fault::Body kind) {
    Fault fault;
    fault.body = kind;
    return fault;
}

Fault connection(Fault::Connection kind) {
    Fault fault;
    fault.connection = kind;
    return fault;
}

Fault delayedBy(int milliseconds) {
    Fault fault;
    fault.delayMs = milliseconds;
    return fault;
}

Fault status(int code) {
    Fault fault;
    fault.status = code;
    return fault;
}

// Each test gets a sandbox on a loopback port picked by the system and a tracker wired to a real
// HTTP client pointing at it. Members are built in declaration order, so the clock precedes the
// server and the temporary directory precedes the settings store that keeps its file there; the
// outbox and the tracker wait for SetUp because they need the origin.
class SandboxTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A port of 0 means listening failed; the same origin then serves as both the Jira and the
        // tracker base URL, so one sandbox plays both services.
        const quint16 port = server.listenOnLoopback();
        ASSERT_NE(port, 0);
        origin = "http://127.0.0.1:" + std::to_string(port);
        remote.jiraBaseUrl = origin;
        remote.trackerBaseUrl = origin;
        // The outbox file lives in this test's temporary directory, so no booking left by one test
        // can reach the next.
        bookings = std::make_unique<app::booking::BookingOutbox>(
            clock, http, origin,
            app::booking::OutboxFile(dir.filePath(QStringLiteral("outbox.json"))));
        // The outbox is passed by reference, so it must be built before the tracker and outlive
        // it.
        tracker = std::make_unique<MainScreenState>(app::AppServices{
            clock, store, http, remote, random, channels, activeWindow, systemIdle, *bookings});
    }

    // dispose is called only on a tracker that reports itself mounted; tests that only use its
    // request methods leave it as built.
    void TearDown() override {
        if (tracker->mounted()) {
            tracker->dispose();
        }
    }

    // Real time: the delays and the 5000 ms idle limit below are waited out on the wall clock.
    base::QtClock clock;
    sandbox::SandboxServer server{
        clock, {kSecrets.passwordPrefix, kSecrets.passwordSuffix, kSecrets.signatureSecret}};
    std::string origin;
    app::remote::RemoteSettings remote = kSecrets;
    // Removed with its contents when the fixture is destroyed.
    QTemporaryDir dir;
    // Tests write entries["jiraToken"] here to give the tracker a Jira token before initState.
    test::FakeCredentialStore credentials{clock};
    app::settings::SettingsStore store{clock, credentials,
                                       dir.filePath(QStringLiteral("settings.json"))};
    // Short enough for the tests that wait for it, long enough for every delayed reply.
    app::remote::QtHttpClient http{clock, std::chrono::milliseconds(5000)};
    // Seeded differently on every run; no assertion depends on the values drawn.
    std::mt19937_64 random{std::random_device{}()};
    channels::ChannelRegistry channels{clock};
    app::active_window::ActiveWindow activeWindow{channels};
    // A fake checker, so the idle state does not depend on the machine running the tests.
    app::system_idle::SystemIdle systemIdle{std::make_unique<test::FakeIdleChecker>(clock)};
    std::unique_ptr<app::booking::BookingOutbox> bookings;
    std::unique_ptr<MainScreenState> tracker;
    // Records what is printed, for tests that wait on or check log lines.
    test::ConsoleCapture console;
};

// The whole recorded log is compared in order: the four sign-in requests that initState sends (the
// Jira identity, then login, register and login again), followed by the three calls issued below.
TEST_F(SandboxTest, EveryRequestArrivesWithItsMethodPathHeadersAndExactBody) {
    credentials.entries["jiraToken"] = "pat-sandbox";
    tracker->initState();
    // A non-empty tracker token shows the sign-in requests have completed, so all four are
    // recorded before the next call.
    ASSERT_TRUE(test::spinUntil([&] { return !tracker->reporter().trackerToken().empty(); }));
    const std::string email = "ivan.petrov@kestro.example";
    // The email comes from the sandbox's identity reply and feeds the password and signature
    // computed below.
    ASSERT_EQ(tracker->reporter().email(), email);
    // Read back from the reporter because it depends on the machine; the expected ping body is
    // built from it.
    const std::string macaddr = tracker->reporter().macaddr();

    // One after the other: requests in flight together may arrive in any order.
    auto ping = tracker->reporter().httpWRKPing();
    ASSERT_TRUE(settle(ping));
    auto search = tracker->httpGetMyUnresolvedIssues();
    ASSERT_TRUE(settle(search));
    auto booking = tracker->httpAddWorklogForCurrentUser("KT-101", 3600);
    ASSERT_TRUE(settle(booking));
    ASSERT_FALSE(ping.hasError() || search.hasError() || booking.hasError());

    // Derived with the secrets the sandbox holds; the body is compared byte for byte, so key order
    // and the absence of spaces matter.
    const std::string password =
        app::remote::derivePassword(kSecrets.passwordPrefix, email, kSecrets.passwordSuffix);
    const std::string credentialsBody =
        "{\"username\":\"" + email + "\",\"password\":\"" + password + "\"}";
    // Signed over empty process and task names, matching the empty process_name and jira_task_name
    // in the expected ping body.
    const std::string sig =
        app::remote::signActivity(email, macaddr, "", "", kSecrets.signatureSecret);
    struct Expected {
        std::string method;
        std::string target;
        std::string authorization;
        std::string contentType;
        std::string body;
    };
    // The tracker requests spell the charset "UTF-8" while the worklog request spells it "utf-8";
    // exact comparison pins each client's spelling.
    const std::string json = "application/json; charset=UTF-8";
    // An empty authorization or content type means the recorded header must read as empty: the
    // identity GET carries no Content-Type, while the issue search GET does.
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
         "автоматически с помощью Kestro Time Tracker\",\"timeSpentSeconds\":\"3600\"}"},
    };
    // Requests are recorded in arrival order; the size check comes first so the indexing below
    // stays in range.
    const auto& requests = server.requests();
    ASSERT_EQ(requests.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Names the request in any failure message from the loop body.
        SCOPED_TRACE(expected[i].target);
        EXPECT_EQ(requests[i].method, expected[i].method);
        EXPECT_EQ(requests[i].target, expected[i].target);
        EXPECT_EQ(requests[i].header("Authorization"), expected[i].authorization);
        EXPECT_EQ(requests[i].header("Content-Type"), expected[i].contentType);
        EXPECT_EQ(requests[i].body, expected[i].body);
    }

    // One stored report whose signature the server verified with the shared secret, and one
    // worklog whose time is the string "3600", not a number.
    const nlohmann::json state = server.state();
    ASSERT_EQ(state["reports"].size(), 1u);
    EXPECT_EQ(state["reports"][0]["macaddr"], macaddr);
    EXPECT_EQ(state["reports"][0]["signature_verified"], true);
    ASSERT_EQ(state["worklogs"].size(), 1u);
    EXPECT_EQ(state["worklogs"][0]["timeSpentSeconds"], "3600");
    // The search reply gives four rows, each shown as key and summary joined by " - ".
    EXPECT_EQ(tracker->fields().issueRows.size(), 4u);
    EXPECT_EQ(tracker->fields().issueRows[0].text, "KT-101 - Исправить расчёт отпускных");
}

// Pings are sent straight through the HTTP client with the token and signature varied; only the
// correctly signed one is stored, so reports end at one.
TEST_F(SandboxTest, SandboxRefusesReportsWithAWrongTokenOrSignature) {
    tracker->initState();
    ASSERT_TRUE(test::spinUntil([&] { return !tracker->reporter().trackerToken().empty(); }));
    const std::string token = tracker->reporter().trackerToken();
    const std::string macaddr = tracker->reporter().macaddr();
    // Covers the same process name, task name and MAC address as the body built at each step
    // below.
    const std::string goodSig = app::remote::signActivity(
        "ivan.petrov@kestro.example", macaddr, "Проводник", "KT-101", kSecrets.signatureSecret);
    struct Case {
        const char* name;
        std::string token;
        std::string sig;
        int status;
        nlohmann::json reply;
    };
    // "0000" is a token the sandbox never issued, giving 401; the third signature is over KT-102
    // while the body names KT-101, giving 400.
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
        // Only the signature differs between cases; the process name, task, idle flag and MAC
        // address stay the same.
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
        // parseJsonReply decodes the body whatever the status, so error replies are compared as
        // JSON values too.
        EXPECT_EQ(app::remote::parseJsonReply(response, "POST /api/tracker/ping/"), c.reply);
    }
    EXPECT_EQ(server.state()["reports"].size(), 1u);
}

// Each case replaces the fault on the identity route; the first case's default Fault means a
// normal reply. A Latin-1 body sent without a charset must still come out as the same text as the
// UTF-8 one.
TEST_F(SandboxTest, RepliesAreDecodedInTheirCharsetAndBrokenOnesFail) {
    struct Case {
        const char* name;
        Fault fault;
        std::string error;  // "" when the call succeeds
        std::string office;
    };
    const Case cases[] = {
        {"plain reply", {}, "", "Zürich"},
        {"ISO-8859-1 without charset", body(Fault::Body::Latin1WithoutCharset), "", "Zürich"},
        {"malformed UTF-8 under charset=utf-8", body(Fault::Body::MalformedUtf8),
         "The reply is not valid UTF-8", ""},
        {"HTML instead of JSON", body(Fault::Body::NotJson), "The reply is not JSON", ""},
        {"connection closed without reply", connection(Fault::Connection::Close),
         "GET /rest/api/2/myself: Connection closed", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // setFault replaces the previous case's fault for this route, so cases do not stack.
        server.setFault("myself", c.fault);
        auto myself = tracker->reporter().httpMyself();
        ASSERT_TRUE(settle(myself));
        if (c.error.empty()) {
            EXPECT_EQ(myself.get()["office"], c.office);
        } else {
            // Matched by substring because the messages carry the request and status around the
            // part checked.
            EXPECT_NE(errorOf(myself).find(c.error), std::string::npos) << errorOf(myself);
        }
    }
}

// Both calls are started before either settles. The identity call resolves with the sandbox's
// error body despite 503, while login rejects 201, so its check accepts only the status it expects
// rather than any 2xx.
TEST_F(SandboxTest, StatusesAreLookedAtOnlyBySignIn) {
    server.setFault("myself", status(503));
    auto myself = tracker->reporter().httpMyself();
    server.setFault("login", status(201));
    auto login = tracker->reporter().httpWRKLoginUser();
    ASSERT_TRUE(settle(myself) && settle(login));
    EXPECT_EQ(myself.get(), (nlohmann::json{{"detail", "Sandbox fault"}}));
    EXPECT_EQ(errorOf(login), "Bad status code");
}

// The 600 ms delay on the identity reply must not keep the search sent after it from finishing
// first, so requests are not queued behind one another.
TEST_F(SandboxTest, LateReplyDoesNotHoldBackLaterRequestsAndAMissingOneNeverSettles) {
    server.setFault("myself", delayedBy(600));
    auto slow = tracker->reporter().httpMyself();
    auto fast = tracker->httpGetMyUnresolvedIssues();
    ASSERT_TRUE(settle(fast));
    // The search settled while the identity reply is still held back by the sandbox.
    EXPECT_FALSE(slow.isSettled());
    ASSERT_TRUE(settle(slow));
    EXPECT_FALSE(slow.hasError()) << errorOf(slow);

    server.setFault("search", connection(Fault::Connection::Silent));
    auto silent = tracker->httpGetMyUnresolvedIssues();
    // 500 ms is well under the fixture client's 5000 ms idle limit, so a silent request must still
    // be pending here.
    test::spinFor(500);
    EXPECT_FALSE(silent.isSettled());
}

// A ping with the token "none" and an empty JSON object: with no fault set the sandbox answers
// 401, a quick known reply for the connection tests.
app::remote::HttpRequest pingRequest(const std::string& origin) {
    return {"POST",
            origin + "/api/tracker/ping/",
            {{"Authorization", "Token none"}, {"Content-Type", "application/json; charset=UTF-8"}},
            "{}"};
}

// Counts entries of the process's descriptor directory; the tests use only differences between two
// counts, so constant extras in the listing cancel out.
int openDescriptors() {
    return static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).count());
}

// A socket descriptor's link reads "socket:[...]"; a descriptor closed between listing and reading
// gives an empty target through the error_code overload and is skipped instead of throwing.
int openSockets() {
    int sockets = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code closedMeanwhile;
        const std::string target = std::filesystem::read_symlink(entry, closedMeanwhile);
        sockets += target.starts_with("socket:") ? 1 : 0;
    }
    return sockets;
}

// Eight pings wait on a silent server; all eight must be recorded, and a ninth must still get its
// reply within 1 s.
TEST_F(SandboxTest, RepliesThatNeverComeHoldBackNoOtherRequest) {
    server.setFault("ping", connection(Fault::Connection::Silent));
    std::vector<base::Future<app::remote::HttpResponse>> hung;
    for (int i = 0; i < 8; ++i) {
        hung.push_back(http.send(pingRequest(origin)));
    }
    // A pool of six connections per server would have let only six of them out.
    EXPECT_TRUE(test::spinUntil([&] { return server.requests().size() == 8; }, 5000))
        << server.requests().size() << " of 8 requests reached the server";

    // Clearing faults affects only new requests: the eight already waiting stay unanswered, as the
    // last loop checks.
    server.clearFaults();
    auto next = http.send(pingRequest(origin));
    ASSERT_TRUE(settle(next, 1000)) << "a request waited for the hung ones";
    // 401 is the sandbox's answer to the token "none".
    EXPECT_EQ(next.get().status, 401);
    for (auto& request : hung) {
        EXPECT_FALSE(request.isSettled());
    }
}

// A client with a 200 ms idle limit sends 40 silent pings 50 ms apart, so about four or five are
// alive at once; at two descriptors each, client end and server end, that is about ten, well below
// 40.
TEST_F(SandboxTest, RequestThatMovesNoBytesIsAbandonedAndItsConnectionClosed) {
    app::remote::QtHttpClient quick(clock, std::chrono::milliseconds(200));
    server.setFault("ping", connection(Fault::Connection::Silent));
    // Whatever the fixture already holds open is part of this baseline.
    const int before = openDescriptors();
    int most = before;
    std::vector<base::Future<app::remote::HttpResponse>> requests;
    for (int i = 0; i < 40; ++i) {
        requests.push_back(quick.send(pingRequest(origin)));
        // Lets the event loop run, so idle timers fire between sends.
        test::spinFor(50);
        most = std::max(most, openDescriptors());
    }
    ASSERT_TRUE(test::spinUntil([&] {
        return std::all_of(requests.begin(), requests.end(),
                           [](const auto& r) { return r.isSettled(); });
    }));
    for (auto& request : requests) {
        // Each error names the method, the path and the limit it went over.
        EXPECT_EQ(errorOf(request), "POST /api/tracker/ping/: no data for 200 ms, abandoned");
    }
    // Both ends of a loopback connection are ours: about a dozen connections in flight.
    EXPECT_LT(most - before, 40) << "descriptors grew with every abandoned request";
    // Within 3 s the count must fall back to at most four above the baseline, so abandoned
    // connections are closed at both ends.
    EXPECT_TRUE(test::spinUntil([&] { return openDescriptors() <= before + 4; }, 3000))
        << openDescriptors() - before << " descriptors more than before";

    // The same client must still work after abandoning 40 requests.
    server.clearFaults();
    auto next = quick.send(pingRequest(origin));
    ASSERT_TRUE(settle(next));
    EXPECT_FALSE(next.hasError()) << errorOf(next);
}

// Each TCP connection has its own client port, so the number of distinct ports the server saw is
// the number of connections used.
TEST_F(SandboxTest, WholeRepliesLeaveTheirConnectionToTheNextRequestAndOnlyAFewAreKept) {
    const int before = openSockets();
    // Distinct client ports among requests from index from onward.
    const auto clientPorts = [&](std::size_t from) {
        std::set<quint16> ports;
        for (std::size_t i = from; i < server.requests().size(); ++i) {
            ports.insert(server.requests()[i].clientPort);
        }
        return ports;
    };

    // One after the other, refused (401) or not: one connection serves them all.
    for (int i = 0; i < 3; ++i) {
        auto request = http.send(pingRequest(origin));
        ASSERT_TRUE(settle(request));
        EXPECT_EQ(request.get().status, 401);
    }
    EXPECT_EQ(clientPorts(0).size(), 1U);

    // At the same time: each on a connection of its own, and afterwards no more stay open
    // than the spare stacks hold (both ends of a loopback connection are ours).
    server.setFault("ping", delayedBy(200));
    std::vector<base::Future<app::remote::HttpResponse>> together;
    for (int i = 0; i < 5; ++i) {
        together.push_back(http.send(pingRequest(origin)));
    }
    for (auto& request : together) {
        ASSERT_TRUE(settle(request));
    }
    // Index 3 skips the three sequential requests already counted.
    EXPECT_EQ(clientPorts(3).size(), 5U);
    // A spare connection counts twice, the client's socket and the server's accepted one, both in
    // this process; if kSpareStacks were 2, up to four sockets could stay.
    const int kept = 2 * static_cast<int>(app::remote::QtHttpClient::kSpareStacks);
    EXPECT_TRUE(test::spinUntil([&] { return openSockets() <= before + kept; }, 3000))
        << openSockets() - before << " sockets more than before";
}

// After a normal ping, a silent server makes one ping get abandoned at the 5 s idle limit; once
// faults are cleared a new report must arrive within 5.5 s.
TEST_F(SandboxTest, ReportsGoOutAgainWithinOnePeriodAfterTheServerAnswersAgain) {
    tracker->initState();
    ASSERT_TRUE(test::spinUntil([&] { return !tracker->reporter().trackerToken().empty(); }));
    // Up to 8 s for the first successful ping to be logged.
    ASSERT_TRUE(test::spinUntil([&] { return console.count("Ping success") >= 1; }, 8000));

    server.setFault("ping", connection(Fault::Connection::Silent));
    // Waits for the first abandonment line; 15 s leaves room for the next ping to start and for
    // its 5 s limit to pass.
    ASSERT_TRUE(test::spinUntil(
        [&] { return console.count("POST /api/tracker/ping/: no data for 5 s, abandoned") == 1; },
        15000));
    server.clearFaults();
    // Read after clearing, so only reports sent from now on count.
    const std::size_t reportsBefore = server.state()["reports"].size();
    EXPECT_TRUE(
        test::spinUntil([&] { return server.state()["reports"].size() > reportsBefore; }, 5500))
        << "no report within one period of the server answering again";
}

// Each key must travel as one path segment that decodes back to the key itself. All calls succeed,
// yet only KT-101 ends up among the sandbox's worklogs; "." and ".." are refused before any
// request.
TEST_F(SandboxTest, IssueKeysArriveAsOneSegmentAndDotKeysNotAtAll) {
    credentials.entries["jiraToken"] = "pat-sandbox";
    tracker->initState();
    // The worklog body carries the author email, so sign-in must have supplied it.
    ASSERT_TRUE(test::spinUntil([&] { return !tracker->reporter().email().empty(); }));
    const std::string prefix = "/rest/api/2/issue/";
    const std::string suffix = "/worklog/";
    const auto bookings = [&] {
        std::vector<std::string> targets;
        for (const auto& request : server.requests()) {
            if (request.target.starts_with(prefix)) {
                targets.push_back(request.target);
            }
        }
        return targets;
    };
    // Slash, dot sequences, a percent sign, Cyrillic, and query and fragment characters; "..%2F"
    // decodes back to itself only if its percent sign was encoded too, and "..." is not a dot
    // segment, so it is sent.
    for (const std::string key : {"KT-101", "...", "a/b", "../x", "..%2F", "ЗАДАЧА-1", "a?b#c"}) {
        SCOPED_TRACE(key);
        const std::size_t before = bookings().size();
        auto booking = tracker->httpAddWorklogForCurrentUser(key, 600);
        ASSERT_TRUE(settle(booking));
        EXPECT_FALSE(booking.hasError()) << errorOf(booking);
        ASSERT_EQ(bookings().size(), before + 1);
        const std::string target = bookings().back();
        ASSERT_TRUE(target.ends_with(suffix)) << target;
        // The 18-character prefix and 9-character suffix are cut away: the 33-character target for
        // KT-101 leaves its 6-character segment.
        const std::string segment =
            target.substr(prefix.size(), target.size() - prefix.size() - suffix.size());
        EXPECT_EQ(segment.find('/'), std::string::npos) << target;
        EXPECT_EQ(QUrl::fromPercentEncoding(QByteArray::fromStdString(segment)).toStdString(), key);
    }
    ASSERT_EQ(server.state()["worklogs"].size(), 1u);
    EXPECT_EQ(server.state()["worklogs"][0]["issue"], "KT-101");

    // Refused by the client with "does not name an issue"; 100 ms later the log still shows no
    // request for them.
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

// Header 0 is the Authorization header of pingRequest; a value with CR LF is refused before
// anything is sent, so after 100 ms the server has recorded nothing.
TEST_F(SandboxTest, HeaderValueWithALineBreakNeverLeavesTheClient) {
    app::remote::HttpRequest request = pingRequest(origin);
    request.headers[0].value = "Token abc\r\nX-Evil: injected";
    auto refused = http.send(request);
    ASSERT_TRUE(settle(refused));
    EXPECT_EQ(errorOf(refused),
              "POST /api/tracker/ping/: the header Authorization holds a line break or NUL");
    test::spinFor(100);
    EXPECT_TRUE(server.requests().empty());
}

// A 16 MiB body and a redirect both end in a reply; nesting deeper than 128 levels ends in an
// error naming the request and status; a reset ends in an error naming the request. The 20 s limit
// leaves room for the large body.
TEST_F(SandboxTest, HostileRepliesEndInAReplyOrAnErrorThatNamesTheRequest) {
    Fault huge = body(Fault::Body::Huge);
    huge.bodyBytes = 16 * 1024 * 1024;
    Fault redirect;
    redirect.redirect = true;
    struct Case {
        const char* name;
        Fault fault;
        std::string error;  // "" when the call succeeds
    };
    const Case cases[] = {
        {"a body of many megabytes", huge, ""},
        {"a redirect, not followed", redirect, ""},
        {"nesting a hundred thousand levels deep", body(Fault::Body::DeeplyNested),
         "The reply is not JSON (GET /rest/api/2/myself, status 200): nested deeper than 128 "
         "levels"},
        {"connection reset", connection(Fault::Connection::Reset), "GET /rest/api/2/myself: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.setFault("myself", c.fault);
        auto myself = tracker->reporter().httpMyself();
        ASSERT_TRUE(settle(myself, 20000));
        if (c.error.empty()) {
            EXPECT_FALSE(myself.hasError()) << errorOf(myself);
        } else {
            // Prefix match: the reset message continues with text from the socket layer.
            EXPECT_TRUE(errorOf(myself).starts_with(c.error)) << errorOf(myself);
        }
    }
    // No request was ever sent to the redirect's target, so the redirect was not followed.
    for (const auto& request : server.requests()) {
        EXPECT_FALSE(request.target.starts_with("/sandbox/redirected")) << "followed a redirect";
    }
}

// The identity, login and register replies all set a cookie. Sign-in's four requests plus the ping
// and identity call make at least six, and none may carry a Cookie header.
TEST_F(SandboxTest, CookiesOfTheServerAreNeverSentBack) {
    Fault cookie;
    cookie.setCookie = true;
    server.setFault("myself", cookie);
    server.setFault("login", cookie);
    server.setFault("register", cookie);
    tracker->initState();
    ASSERT_TRUE(test::spinUntil([&] { return !tracker->reporter().trackerToken().empty(); }));
    auto ping = tracker->reporter().httpWRKPing();
    auto myself = tracker->reporter().httpMyself();
    ASSERT_TRUE(settle(ping) && settle(myself));
    ASSERT_GE(server.requests().size(), 6u);
    for (const auto& request : server.requests()) {
        SCOPED_TRACE(request.method + " " + request.target);
        EXPECT_EQ(request.header("Cookie"), "");
    }
}

// While the identity route resets connections, sign-in logs its failure with the request and waits
// 5 s; once Jira answers again, a token must follow within 7 s, the 5 s wait plus a margin.
TEST_F(SandboxTest, SignInRecoversOnceJiraAnswersAgain) {
    server.setFault("myself", connection(Fault::Connection::Reset));
    tracker->initState();
    ASSERT_TRUE(test::spinUntil([&] {
        return console.containsLineStartingWith("Sign-in failed (GET /rest/api/2/myself: ");
    }));
    // The failure line is expected to be the latest printed when the wait above ends.
    EXPECT_TRUE(console.lines().back().ends_with("; trying again in 5 s"))
        << console.lines().back();
    server.clearFaults();
    EXPECT_TRUE(test::spinUntil([&] { return !tracker->reporter().trackerToken().empty(); }, 7000));
}

// The tracker's own time is virtual, so that an interval of minutes passes at once; its
// requests go to the sandbox over real sockets.
TEST(SandboxBooking, ChoosingAnIssueThenAnotherBooksTheFirstAtTheSandbox) {
    // The sandbox keeps real time while the tracker runs on the virtual clock below; only the
    // tracker's intervals are virtual.
    base::QtClock serverClock;
    sandbox::SandboxServer server(
        serverClock, {kSecrets.passwordPrefix, kSecrets.passwordSuffix, kSecrets.signatureSecret});
    const quint16 port = server.listenOnLoopback();
    ASSERT_NE(port, 0);
    app::remote::RemoteSettings remote = kSecrets;
    remote.jiraBaseUrl = remote.trackerBaseUrl = "http://127.0.0.1:" + std::to_string(port);

    test::VirtualClock clock;
    test::FakeCredentialStore credentials{clock};
    credentials.entries["jiraToken"] = "pat-sandbox";
    QTemporaryDir dir;
    app::settings::SettingsStore store{clock, credentials,
                                       dir.filePath(QStringLiteral("settings.json"))};
    // Its time-outs run on the virtual clock, which moves only when the test advances it.
    app::remote::QtHttpClient http{clock};
    std::mt19937_64 random{std::random_device{}()};
    channels::ChannelRegistry channels{clock};
    test::ConsoleCapture console;
    app::active_window::ActiveWindow activeWindow{channels};
    app::system_idle::SystemIdle systemIdle{std::make_unique<test::FakeIdleChecker>(clock)};
    app::booking::BookingOutbox bookings(
        clock, http, remote.jiraBaseUrl,
        app::booking::OutboxFile(dir.filePath(QStringLiteral("outbox.json"))));
    MainScreenState tracker(app::AppServices{clock, store, http, remote, random, channels,
                                             activeWindow, systemIdle, bookings});
    // Timers on the virtual clock fire only when runPending is called, so every spin runs the due
    // ones before checking.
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
    // Ninety virtual seconds on the first row, then switching to the second, book those 90 s for
    // KT-101 and make KT-102 the current task.
    tracker.startIssueAt(0);
    clock.advance(std::chrono::seconds(90));
    tracker.startIssueAt(1);
    ASSERT_TRUE(runUntil([&] { return server.state()["worklogs"].size() == 1; }));
    const nlohmann::json worklog = server.state()["worklogs"][0];
    EXPECT_EQ(worklog["issue"], "KT-101");
    EXPECT_EQ(worklog["author"], "ivan.petrov@kestro.example");
    EXPECT_EQ(worklog["timeSpentSeconds"], "90");
    EXPECT_EQ(tracker.fields().jiraTaskName, "KT-102");
    // No fixture here, so the tracker is disposed explicitly.
    tracker.dispose();
}

// A client under the process's default trust must fail the handshake with the test certificate;
// after the certificate is added to the default SSL configuration, a client built afterwards gets
// 200.
TEST_F(SandboxTest, CertificateIsVerifiedAgainstTheTrustOfTheProcess) {
    QFile certificateFile(QStringLiteral(KESTRO_TEST_CERTIFICATE));
    QFile keyFile(QStringLiteral(KESTRO_TEST_KEY));
    ASSERT_TRUE(certificateFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
    const QSslCertificate certificate(certificateFile.readAll(), QSsl::Pem);
    const QSslKey key(keyFile.readAll(), QSsl::Rsa, QSsl::Pem);
    ASSERT_FALSE(certificate.isNull() || key.isNull());

    sandbox::SandboxServer tlsServer(
        clock, {kSecrets.passwordPrefix, kSecrets.passwordSuffix, kSecrets.signatureSecret});
    tlsServer.serveTls(certificate, key);
    const quint16 port = tlsServer.listenOnLoopback();
    ASSERT_NE(port, 0);
    const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/rest/api/2/myself";

    {
        // This client exists only inside the scope, ending before the default configuration
        // changes; the second client is built after the change.
        app::remote::QtHttpClient client(clock);
        auto refused = client.send({"GET", url, {{"Authorization", "Bearer x"}}, ""});
        ASSERT_TRUE(settle(refused));
        EXPECT_NE(errorOf(refused).find("SSL handshake failed"), std::string::npos)
            << errorOf(refused);
    }

    const QSslConfiguration original = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = original;
    trusting.addCaCertificate(certificate);
    QSslConfiguration::setDefaultConfiguration(trusting);
    app::remote::QtHttpClient client(clock);
    auto accepted = client.send({"GET", url, {{"Authorization", "Bearer x"}}, ""});
    const bool settled = settle(accepted);
    // The original default is restored before any assertion, so a failed one cannot leave the
    // added trust in place for later tests.
    QSslConfiguration::setDefaultConfiguration(original);
    ASSERT_TRUE(settled);
    ASSERT_FALSE(accepted.hasError()) << errorOf(accepted);
    const auto reply = accepted.get();
    EXPECT_EQ(reply.status, 200);
    // The email is compared as stored by the sandbox, capitals included.
    EXPECT_EQ(app::remote::parseJsonReply(reply, "GET /rest/api/2/myself")["emailAddress"],
              "Ivan.Petrov@Kestro.Example");
}

// The outbox against the sandbox's worklog faults over real sockets. The sandbox dates
// worklogs by the same virtual clock as the outbox, so that a retry minutes later takes
// no time.
class SandboxOutboxTest : public ::testing::Test {
protected:
    // Same as in the booking test: due virtual timers run on every spin before the check.
    bool runUntil(const std::function<bool()>& condition) {
        return test::spinUntil([&] {
            clock.runPending();
            return condition();
        });
    }

    // Lets the outbox's timers and sockets run through a stretch of virtual time.
    void live(std::chrono::minutes span) {
        for (auto passed = std::chrono::minutes(0); passed < span;
             passed += std::chrono::minutes(1)) {
            clock.advance(std::chrono::minutes(1));
            test::spinFor(5);
        }
    }

    // The interval ends now on the virtual clock and starts the given seconds earlier: 600 s gives
    // a ten-minute interval.
    app::booking::Booking booking(const std::string& key, std::int64_t seconds) const {
        app::booking::Booking made;
        made.issueKey = key;
        made.seconds = seconds;
        made.authorEmail = "ivan.petrov@kestro.example";
        made.intervalEnd = clock.nowUtc();
        made.intervalStart = made.intervalEnd - std::chrono::seconds(seconds);
        return made;
    }

    // Every outbox starts with a Jira token, each in its own file under the test's directory.
    std::unique_ptr<app::booking::BookingOutbox> outboxFor(const std::string& origin,
                                                           const QString& file) {
        auto outbox = std::make_unique<app::booking::BookingOutbox>(
            clock, http, origin, app::booking::OutboxFile(dir.filePath(file)));
        outbox->useToken("pat-sandbox");
        return outbox;
    }

    // Counts every worklog POST the sandbox recorded, whatever became of it, including those a
    // fault broke.
    std::size_t worklogPosts() const {
        return static_cast<std::size_t>(
            std::count_if(server.requests().begin(), server.requests().end(),
                          [](const sandbox::RecordedRequest& request) {
                              return request.method == "POST" &&
                                     request.target.find("/worklog") != std::string::npos;
                          }));
    }

    // The sandbox dates worklogs by this clock, the one the outbox uses.
    test::VirtualClock clock;
    sandbox::SandboxServer server{
        clock, {kSecrets.passwordPrefix, kSecrets.passwordSuffix, kSecrets.signatureSecret}};
    // Its time-outs in real time: minutes of the outbox pass in a moment, a request on
    // the wire must not be given up for that.
    base::QtClock wireClock;
    app::remote::QtHttpClient http{wireClock};
    QTemporaryDir dir;
};

// Each fault on the worklog route must end in exactly one stored worklog, with console lines
// telling whether the outbox found the first attempt in Jira or sent it again.
TEST_F(SandboxOutboxTest, EveryWorklogFaultEndsInExactlyOneWorklog) {
    const quint16 port = server.listenOnLoopback();
    ASSERT_NE(port, 0);
    const std::string origin = "http://127.0.0.1:" + std::to_string(port);

    struct Case {
        const char* name;
        Fault fault;
        const char* says;  // the console line that tells what the outbox made of it
        const char* kept;  // and the one that says why it was kept, when it was
    };
    // Reset after storing the worklog: the handled flag keeps its default, unlike the three faults
    // below, which set it to false.
    Fault lostReply = connection(Fault::Connection::Reset);  // acted on, the reply lost
    Fault neverActedOn = connection(Fault::Connection::Reset);
    neverActedOn.handled = false;
    Fault failedServer = status(503);
    failedServer.handled = false;
    Fault refusedToken = status(401);
    refusedToken.handled = false;
    const char* const broken =
        "Booking kept; Jira may have it: KT-101, 600 s (POST /rest/api/2/issue/KT-101/worklog/: "
        "the connection ended before a reply came";
    const Case cases[] = {
        {"reset after acting on it: found, not sent again", lostReply,
         "Booking found in Jira, not sent again: KT-101, 600 s", broken},
        {"reset without acting on it: not found, sent once more", neverActedOn,
         "Booking not found in Jira, sending it again: KT-101, 600 s", broken},
        {"5xx: not found, sent once more", failedServer,
         "Booking not found in Jira, sending it again: KT-101, 600 s",
         "Booking kept; Jira may have it: KT-101, 600 s (status 503)"},
        {"401: kept until a new token", refusedToken,
         "Jira refused the booking KT-101, 600 s (status 401)",
         "A new Jira token: 1 refused booking(s) are tried again"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearFaults();
        // Far enough from the last case that its worklog cannot pass for this one.
        clock.advance(std::chrono::minutes(10));
        test::ConsoleCapture console;
        const std::size_t before = server.state()["worklogs"].size();
        const std::size_t postsBefore = worklogPosts();
        // The first eight characters of the case name pick the file: "reset af", "reset wi", "5xx:
        // not" and "401: kep" are all distinct.
        auto outbox = outboxFor(origin, QString::fromUtf8(c.name).left(8));
        server.setFault("worklog", c.fault);
        auto first = outbox->add(booking("KT-101", 600));
        ASSERT_TRUE(runUntil([&] { return first.isSettled(); }));
        server.clearFaults();
        // A refused booking sends nothing for two virtual hours and stays pending; only a new
        // token sends it again.
        if (std::string(c.says).starts_with("Jira refused")) {
            // Refused stays refused: two hours go by without another request.
            live(std::chrono::minutes(120));
            EXPECT_EQ(worklogPosts(), postsBefore + 1);
            EXPECT_EQ(outbox->pendingCount(), 1u);
            EXPECT_EQ(server.state()["worklogs"].size(), before);
            outbox->useToken("pat-new");
        } else {
            // One more virtual minute passes before the outbox is run until empty.
            clock.advance(std::chrono::minutes(1));
        }
        ASSERT_TRUE(runUntil([&] { return outbox->pendingCount() == 0; }));
        EXPECT_EQ(server.state()["worklogs"].size(), before + 1);
        EXPECT_TRUE(console.containsLineStartingWith(c.says))
            << ::testing::PrintToString(console.lines());
        EXPECT_TRUE(console.containsLineStartingWith(c.kept))
            << ::testing::PrintToString(console.lines());
    }
}

// Nothing listens where Jira should be while ten intervals are booked; once it does,
// each arrives once, in the order the intervals were booked.
TEST_F(SandboxOutboxTest, BookingsMadeWhileJiraIsUnreachableArriveOnceEachInTheirOrder) {
    // Listening and then closing at the end of the scope leaves a free port where nothing listens
    // until the sandbox takes it below.
    quint16 port = 0;
    {
        QTcpServer reserved;
        ASSERT_TRUE(reserved.listen(QHostAddress::LocalHost));
        port = reserved.serverPort();
    }
    const std::string origin = "http://127.0.0.1:" + std::to_string(port);
    test::ConsoleCapture console;
    auto outbox = outboxFor(origin, QStringLiteral("outbox.json"));
    // Each later booking waits behind the first, which keeps being refused.
    for (int i = 0; i < 10; ++i) {
        // Keys alternate between KT-101 and KT-102 with durations 60, 120, ..., 600 s, booked 30
        // virtual seconds apart; results are not awaited.
        outbox->add(booking(i % 2 == 0 ? "KT-101" : "KT-102", 60 * (i + 1))).detach();
        clock.advance(std::chrono::seconds(30));
    }
    // Waits until the first booking, KT-101 at 60 s, is logged as kept for another try.
    ASSERT_TRUE(runUntil([&] {
        return console.containsLineStartingWith("Booking kept to send again: KT-101, 60 s");
    })) << ::testing::PrintToString(console.lines());
    live(std::chrono::minutes(10));  // a few more tries, each refused
    EXPECT_EQ(outbox->pendingCount(), 10u);

    // listenOnLoopback returns the port it got; a different number means another process took it.
    ASSERT_EQ(server.listenOnLoopback(port), port) << "the port was taken meanwhile";
    ASSERT_TRUE(runUntil([&] {
        // Ten virtual seconds per spin let retries come due until all ten are sent.
        clock.advance(std::chrono::seconds(10));
        return outbox->pendingCount() == 0;
    }));
    const auto worklogs = server.state()["worklogs"];
    ASSERT_EQ(worklogs.size(), 10u) << worklogs.dump();
    // Ten posts for ten worklogs: no booking was sent twice. Order follows the index, e.g. index 3
    // is KT-102 at 240 s.
    EXPECT_EQ(worklogPosts(), 10u);
    for (std::size_t i = 0; i < worklogs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(worklogs[i]["issue"], i % 2 == 0 ? "KT-101" : "KT-102");
        EXPECT_EQ(worklogs[i]["timeSpentSeconds"], std::to_string(60 * (i + 1)));
    }
}

// The process dies (SIGKILL) with the booking on disk and its request on the wire, before
// Jira's reply; the next run books it exactly once, whether Jira acted on the request or
// not.
TEST(SandboxOutbox, KilledMidRequestTheNextRunBooksItExactlyOnce) {
    base::QtClock clock;
    sandbox::SandboxServer server(
        clock, {kSecrets.passwordPrefix, kSecrets.passwordSuffix, kSecrets.signatureSecret});
    const quint16 port = server.listenOnLoopback();
    ASSERT_NE(port, 0);
    const QString origin = QStringLiteral("http://127.0.0.1:%1").arg(port);
    QTemporaryDir dir;

    struct Case {
        const char* name;
        const char* key;
        bool actedOn;
        std::size_t posts;  // requests to book it that reach Jira in both runs
    };
    const Case cases[] = {
        {"Jira stored it, its reply never came", "KT-101", true, 1},
        {"Jira never acted on it", "KT-102", false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One file per case, named after the key.
        const QString file = dir.filePath(QString::fromUtf8(c.key) + QStringLiteral(".json"));
        // The keys differ per case, so each case counts only its own POSTs.
        const auto posts = [&] {
            return std::count_if(server.requests().begin(), server.requests().end(),
                                 [&](const sandbox::RecordedRequest& request) {
                                     return request.method == "POST" &&
                                            request.target.find(c.key) != std::string::npos;
                                 });
        };
        const auto worklogs = [&] {
            const auto all = server.state()["worklogs"];
            return std::count_if(all.begin(), all.end(), [&](const nlohmann::json& worklog) {
                return worklog["issue"] == c.key;
            });
        };
        Fault silent = connection(Fault::Connection::Silent);
        silent.handled = c.actedOn;
        server.setFault("worklog", silent);

        QProcess first;
        first.setProcessChannelMode(QProcess::MergedChannels);
        first.start(QStringLiteral(KESTRO_OUTBOX_PROCESS),
                    {file, origin, QString::fromUtf8(c.key), QStringLiteral("600")});
        ASSERT_TRUE(first.waitForStarted());
        // On failure, prints what the child wrote.
        ASSERT_TRUE(test::spinUntil([&] { return posts() == 1; })) << first.readAll().toStdString();
        first.kill();
        ASSERT_TRUE(first.waitForFinished());
        // Killed, so the child ends in CrashExit.
        EXPECT_EQ(first.exitStatus(), QProcess::CrashExit);
        // The booking is still on disk with its first attempt time recorded.
        const auto left = app::booking::OutboxFile(file).read();
        ASSERT_EQ(left.size(), 1u);
        EXPECT_TRUE(left.front().firstAttemptAt.has_value());
        EXPECT_EQ(worklogs(), c.actedOn ? 1 : 0);

        server.clearFaults();
        QProcess next;
        next.setProcessChannelMode(QProcess::MergedChannels);
        // Given only the file and the origin, this run sends whatever the file holds.
        next.start(QStringLiteral(KESTRO_OUTBOX_PROCESS), {file, origin});
        ASSERT_TRUE(next.waitForStarted());
        // Up to 30 s for the second run to exit on its own.
        ASSERT_TRUE(test::spinUntil([&] { return next.state() == QProcess::NotRunning; }, 30000));
        const std::string said = next.readAll().toStdString();
        EXPECT_EQ(next.exitCode(), 0) << said;
        EXPECT_NE(said.find(c.actedOn ? "Booking found in Jira, not sent again: "
                                      : "Booking not found in Jira, sending it again: "),
                  std::string::npos)
            << said;
        EXPECT_EQ(worklogs(), 1);
        EXPECT_EQ(static_cast<std::size_t>(posts()), c.posts);
        EXPECT_TRUE(app::booking::OutboxFile(file).read().empty());
    }
}

// A refused connect counts as never sent; a connection the server reset after reading the request
// counts as unknown.
TEST(SandboxOutbox, ARefusedConnectionIsKnownNeverToHaveReachedTheServer) {
    base::QtClock clock;
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    // Closing frees the port, so the connect below is refused.
    closed.close();
    app::remote::QtHttpClient http{clock};
    auto refused =
        http.send({"POST",
                   "http://127.0.0.1:" + std::to_string(port) + "/rest/api/2/issue/KT-1/worklog/",
                   {},
                   "{}"});
    ASSERT_TRUE(settle(refused));
    // Kept as an exception_ptr, the form outcomeOfFailure takes.
    std::exception_ptr failure;
    try {
        refused.get();
    } catch (...) {
        failure = std::current_exception();
    }
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(app::booking::outcomeOfFailure(failure), app::booking::Outcome::NotSent);

    // A connection the server broke after reading the request may have been acted on.
    sandbox::SandboxServer server(
        clock, {kSecrets.passwordPrefix, kSecrets.passwordSuffix, kSecrets.signatureSecret});
    const quint16 serverPort = server.listenOnLoopback();
    ASSERT_NE(serverPort, 0);
    server.setFault("ping", connection(Fault::Connection::Reset));
    // The reset fault on the ping route breaks the connection after the request was read.
    auto reset = http.send(pingRequest("http://127.0.0.1:" + std::to_string(serverPort)));
    ASSERT_TRUE(settle(reset));
    try {
        reset.get();
        ADD_FAILURE() << "a reset connection gave a reply";
    } catch (...) {
        EXPECT_EQ(app::booking::outcomeOfFailure(std::current_exception()),
                  app::booking::Outcome::Unknown);
    }
}

}  // namespace
}  // namespace kestro
