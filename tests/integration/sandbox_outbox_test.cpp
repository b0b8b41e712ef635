// The booking outbox against the sandbox's worklog faults over real sockets: each booking
// arrives exactly once, whether Jira was unreachable, its reply was lost, or the process
// was killed mid-request.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTcpServer>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/integration/sandbox_fixture.h"
#include "tests/support/skewed_clock.h"
#include "tests/support/virtual_clock.h"

namespace kestro::sandbox_test {
namespace {

// The outbox against the sandbox's worklog faults over real sockets. The sandbox dates
// worklogs by the same virtual clock as the outbox (or one set wrong against it), so that
// the minutes between the outbox's looks take no time.
class SandboxOutboxTest : public ::testing::Test {
protected:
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
            for (int i = 0; i < 4; ++i) {
                clock.advance(std::chrono::seconds(15));
                test::spinFor(5);
            }
        }
    }

    app::booking::Booking booking(const std::string& key, std::int64_t seconds) const {
        app::booking::Booking made;
        made.issueKey = key;
        made.seconds = seconds;
        made.intervalEnd = clock.nowUtc();
        made.intervalStart = made.intervalEnd - std::chrono::seconds(seconds);
        return made;
    }

    // An outbox whose token is the sandbox's user's, signed in.
    std::unique_ptr<app::booking::BookingOutbox> outboxFor(const std::string& origin,
                                                           const QString& file) {
        auto outbox = std::make_unique<app::booking::BookingOutbox>(
            clock, http, origin, app::booking::OutboxFile(dir.filePath(file)));
        outbox->open();
        outbox->useToken("pat-sandbox");
        outbox->signedIn("pat-sandbox", kIvan);
        return outbox;
    }

    static std::size_t worklogPosts(const sandbox::SandboxServer& server) {
        return static_cast<std::size_t>(
            std::count_if(server.requests().begin(), server.requests().end(),
                          [](const sandbox::RecordedRequest& request) {
                              return request.method == "POST" &&
                                     request.target.find("/worklog") != std::string::npos;
                          }));
    }
    // The worklogs of the issue the sandbox holds.
    static std::vector<nlohmann::json> worklogsOf(const sandbox::SandboxServer& server,
                                                  const std::string& key) {
        std::vector<nlohmann::json> found;
        const nlohmann::json state = server.state();
        for (const auto& worklog : state["worklogs"]) {
            if (worklog["issue"] == key) {
                found.push_back(worklog);
            }
        }
        return found;
    }

    const app::remote::JiraAccount kIvan{"ipetrov", "ivan.petrov@kestro.example"};
    test::VirtualClock clock;
    sandbox::SandboxServer server{clock, kServerSecrets};
    // Its time-outs in real time: minutes of the outbox pass in a moment, a request on
    // the wire must not be given up for that.
    base::QtClock wireClock;
    app::remote::QtHttpClient http{wireClock};
    QTemporaryDir dir;
};

TEST_F(SandboxOutboxTest, EveryWorklogFaultEndsInExactlyOneWorklog) {
    const std::string origin = serveOnLoopback(server);
    ASSERT_FALSE(origin.empty());

    struct Case {
        const char* name;
        Fault fault;
        const char* says;  // the console line that tells what the outbox made of it
        const char* kept;  // and the one that says why it was kept, when it was
    };
    Fault lostReply = connection(Fault::Connection::Reset);  // acted on, the reply lost
    Fault neverActedOn = connection(Fault::Connection::Reset);
    neverActedOn.handled = false;
    Fault failedServer = status(503);
    failedServer.handled = false;
    // A slow Jira: its gateway gives up at once, the worklog is committed 40 s later.
    Fault slowCommit = status(504);
    slowCommit.handledAfterMs = 40'000;
    // A proxy's page with 200, in front of a Jira that booked it, and of one that did not.
    Fault pageAfterBooking = body(Fault::Body::NotJson);
    pageAfterBooking.status = 200;
    Fault pageInstead = pageAfterBooking;
    pageInstead.handled = false;
    Fault refusedToken = status(401);
    refusedToken.handled = false;
    const char* const broken =
        "Booking kept; Jira may have it: KT-101, 600 s (POST /rest/api/2/issue/KT-101/worklog/: "
        "the connection ended before a reply came";
    const char* const notAWorklog =
        "Booking kept; Jira may have it: KT-101, 600 s (status 200, the reply is not a worklog)";
    const Case cases[] = {
        {"reset after acting on it: found, not sent again", lostReply,
         "Booking found in Jira, not sent again: KT-101, 600 s", broken},
        {"reset without acting on it: not found twice, sent once more", neverActedOn,
         "Booking not found in Jira, sending it again: KT-101, 600 s", broken},
        {"5xx: not found twice, sent once more", failedServer,
         "Booking not found in Jira, sending it again: KT-101, 600 s",
         "Booking kept; Jira may have it: KT-101, 600 s (status 503)"},
        {"504, the worklog committed 40 s later: found, not sent again", slowCommit,
         "Booking found in Jira, not sent again: KT-101, 600 s",
         "Booking kept; Jira may have it: KT-101, 600 s (status 504)"},
        {"200 with a page after booking it: found, not sent again", pageAfterBooking,
         "Booking found in Jira, not sent again: KT-101, 600 s", notAWorklog},
        {"200 with a page instead of booking it: sent once more", pageInstead,
         "Booking not found in Jira, sending it again: KT-101, 600 s", notAWorklog},
        {"401: kept until a new token", refusedToken,
         "Jira refused the booking KT-101, 600 s (status 401)",
         "A new Jira token: 1 refused booking(s) are tried again"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearFaults();
        test::ConsoleCapture console;
        const std::size_t before = worklogsOf(server, "KT-101").size();
        const std::size_t postsBefore = worklogPosts(server);
        auto outbox = outboxFor(origin, QString::fromUtf8(c.name).left(8));
        server.setFault("worklog", c.fault);
        auto first = outbox->add(booking("KT-101", 600));
        ASSERT_TRUE(runUntil([&] { return first.isSettled(); }));
        server.clearFaults();
        if (std::string(c.says).starts_with("Jira refused")) {
            // Refused stays refused: two hours go by without another request.
            live(std::chrono::minutes(120));
            EXPECT_EQ(worklogPosts(server), postsBefore + 1);
            EXPECT_EQ(outbox->pendingCount(), 1u);
            EXPECT_EQ(outbox->summary().needsUser, 1u);
            EXPECT_EQ(worklogsOf(server, "KT-101").size(), before);
            outbox->useToken("pat-new");
            outbox->signedIn("pat-new", kIvan);
        } else {
            live(std::chrono::minutes(10));
        }
        ASSERT_TRUE(runUntil([&] { return outbox->pendingCount() == 0; }));
        EXPECT_EQ(worklogsOf(server, "KT-101").size(), before + 1);
        EXPECT_TRUE(console.containsLineStartingWith(c.says))
            << ::testing::PrintToString(console.lines());
        EXPECT_TRUE(console.containsLineStartingWith(c.kept))
            << ::testing::PrintToString(console.lines());
        // Far enough from the next case that the two cannot be mistaken for each other.
        clock.advance(std::chrono::minutes(10));
    }
}

// Jira's clock plays no part: 10 minutes ahead of the tracker's or behind it, a booking
// whose reply was lost is found when Jira has it and sent once more when it has not.
TEST_F(SandboxOutboxTest, JirasClockTenMinutesOffChangesNothingAfterALostReply) {
    struct Case {
        const char* name;
        std::chrono::minutes jiraAhead;
        bool actedOn;
    };
    const Case cases[] = {
        {"ahead, Jira has it", std::chrono::minutes(10), true},
        {"ahead, Jira has none", std::chrono::minutes(10), false},
        {"behind, Jira has it", std::chrono::minutes(-10), true},
        {"behind, Jira has none", std::chrono::minutes(-10), false},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::SkewedClock jiraClock(clock, c.jiraAhead);
        sandbox::SandboxServer jira(jiraClock, kServerSecrets);
        const std::string origin = serveOnLoopback(jira);
        ASSERT_FALSE(origin.empty());
        auto outbox = outboxFor(origin, QStringLiteral("skewed-%1").arg(number++));
        Fault lost = connection(Fault::Connection::Reset);
        lost.handled = c.actedOn;
        jira.setFault("worklog", lost);
        auto first = outbox->add(booking("KT-103", 1200));
        ASSERT_TRUE(runUntil([&] { return first.isSettled(); }));
        jira.clearFaults();
        live(std::chrono::minutes(10));
        ASSERT_TRUE(runUntil([&] { return outbox->pendingCount() == 0; }));
        const auto worklogs = worklogsOf(jira, "KT-103");
        EXPECT_EQ(worklogs.size(), 1u);
        EXPECT_EQ(worklogPosts(jira), c.actedOn ? 1u : 2u);
    }
}

TEST_F(SandboxOutboxTest, OneIssueThatCannotBeToldHoldsBackNoOther) {
    const std::string origin = serveOnLoopback(server);
    ASSERT_FALSE(origin.empty());
    auto outbox = outboxFor(origin, QStringLiteral("stuck.json"));
    server.setFault("worklog", connection(Fault::Connection::Reset));  // booked, reply lost
    auto first = outbox->add(booking("KT-101", 600));
    ASSERT_TRUE(runUntil([&] { return first.isSettled(); }));
    server.clearFaults();
    // Jira cannot list the issue's worklogs for an hour.
    server.setFault("worklogs", status(503));
    outbox->add(booking("KT-102", 900)).detach();
    live(std::chrono::minutes(5));
    outbox->add(booking("KT-102", 960)).detach();
    live(std::chrono::minutes(55));
    EXPECT_EQ(worklogsOf(server, "KT-102").size(), 2u);
    EXPECT_EQ(outbox->pendingCount(), 1u);
    server.clearFaults();
    live(std::chrono::minutes(10));
    ASSERT_TRUE(runUntil([&] { return outbox->pendingCount() == 0; }));
    EXPECT_EQ(worklogsOf(server, "KT-101").size(), 1u);
    EXPECT_EQ(worklogPosts(server), 3u);
}

// Another person's token is saved on this computer: the bookings made before are the
// first person's and never go under the second one's token.
TEST_F(SandboxOutboxTest, ASecondAccountsTokenBooksNothingOfTheFirst) {
    server.addJiraUser("pat-olga", "osidorova", "Olga.Sidorova@Kestro.Example", "Ольга Сидорова");
    const std::string origin = serveOnLoopback(server);
    ASSERT_FALSE(origin.empty());
    auto outbox = outboxFor(origin, QStringLiteral("accounts.json"));
    Fault unreachable = connection(Fault::Connection::Reset);
    unreachable.handled = false;
    server.setFault("worklog", unreachable);
    auto first = outbox->add(booking("KT-101", 600));
    ASSERT_TRUE(runUntil([&] { return first.isSettled(); }));
    server.clearFaults();

    outbox->useToken("pat-olga");
    outbox->signedIn("pat-olga", {"osidorova", "olga.sidorova@kestro.example"});
    outbox->add(booking("KT-102", 1200)).detach();
    live(std::chrono::minutes(30));
    ASSERT_TRUE(runUntil([&] { return outbox->pendingCount() == 1; }));
    EXPECT_TRUE(worklogsOf(server, "KT-101").empty());
    ASSERT_EQ(worklogsOf(server, "KT-102").size(), 1u);
    EXPECT_EQ(worklogsOf(server, "KT-102")[0]["booked_as"], "osidorova");
    EXPECT_EQ(outbox->pending().at(0).why, app::booking::PendingBooking::Why::OtherAccount);

    outbox->useToken("pat-sandbox");
    outbox->signedIn("pat-sandbox", kIvan);
    live(std::chrono::minutes(10));
    ASSERT_TRUE(runUntil([&] { return outbox->pendingCount() == 0; }));
    ASSERT_EQ(worklogsOf(server, "KT-101").size(), 1u);
    EXPECT_EQ(worklogsOf(server, "KT-101")[0]["booked_as"], "ipetrov");
}

// Nothing listens where Jira should be while ten intervals are booked; once it does,
// each arrives once, in the order the intervals were booked.
TEST_F(SandboxOutboxTest, BookingsMadeWhileJiraIsUnreachableArriveOnceEachInTheirOrder) {
    quint16 port = 0;
    {
        QTcpServer reserved;
        ASSERT_TRUE(reserved.listen(QHostAddress::LocalHost));
        port = reserved.serverPort();
    }
    const std::string origin = "http://127.0.0.1:" + std::to_string(port);
    test::ConsoleCapture console;
    auto outbox = outboxFor(origin, QStringLiteral("outbox.json"));
    // Each issue's later bookings wait behind its first, which keeps being refused.
    for (int i = 0; i < 10; ++i) {
        outbox->add(booking(i % 2 == 0 ? "KT-101" : "KT-102", 60 * (i + 1))).detach();
        clock.advance(std::chrono::seconds(30));
    }
    ASSERT_TRUE(runUntil([&] {
        return console.containsLineStartingWith("Booking kept to send again: KT-101, 60 s");
    })) << ::testing::PrintToString(console.lines());
    live(std::chrono::minutes(10));  // a few more tries, each refused
    EXPECT_EQ(outbox->pendingCount(), 10u);

    ASSERT_EQ(server.listenOnLoopback(port), port) << "the port was taken meanwhile";
    ASSERT_TRUE(runUntil([&] {
        clock.advance(std::chrono::seconds(10));
        return outbox->pendingCount() == 0;
    }));
    EXPECT_EQ(worklogPosts(server), 10u);
    for (const char* key : {"KT-101", "KT-102"}) {
        SCOPED_TRACE(key);
        const auto worklogs = worklogsOf(server, key);
        ASSERT_EQ(worklogs.size(), 5u);
        for (std::size_t i = 0; i < worklogs.size(); ++i) {
            const std::size_t made = 2 * i + (std::string(key) == "KT-101" ? 0 : 1);
            EXPECT_EQ(worklogs[i]["timeSpentSeconds"], std::to_string(60 * (made + 1)));
        }
    }
}

// The process dies (SIGKILL) with the booking on disk and its request on the wire, before
// Jira's reply; the next run books it exactly once, whether Jira acted on the request or
// not.
TEST(SandboxOutbox, KilledMidRequestTheNextRunBooksItExactlyOnce) {
    base::QtClock clock;
    sandbox::SandboxServer server(clock, kServerSecrets);
    const QString origin = QString::fromStdString(serveOnLoopback(server));
    ASSERT_FALSE(origin.isEmpty());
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
        const QString file = dir.filePath(QString::fromUtf8(c.key) + QStringLiteral(".json"));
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
        ASSERT_TRUE(test::spinUntil([&] { return posts() == 1; })) << first.readAll().toStdString();
        first.kill();
        ASSERT_TRUE(first.waitForFinished());
        EXPECT_EQ(first.exitStatus(), QProcess::CrashExit);
        const auto left = app::booking::OutboxFile(file).read().bookings;
        ASSERT_EQ(left.size(), 1u);
        EXPECT_TRUE(left.front().unsettledSince.has_value());
        EXPECT_EQ(worklogs(), c.actedOn ? 1 : 0);

        server.clearFaults();
        QProcess next;
        next.setProcessChannelMode(QProcess::MergedChannels);
        // Its minutes pass in seconds: it waits for a slow Jira, and looks twice.
        next.start(QStringLiteral(KESTRO_OUTBOX_PROCESS),
                   {QStringLiteral("--clock-rate"), QStringLiteral("60"), file, origin});
        ASSERT_TRUE(next.waitForStarted());
        ASSERT_TRUE(test::spinUntil([&] { return next.state() == QProcess::NotRunning; }, 30000));
        const std::string said = next.readAll().toStdString();
        EXPECT_EQ(next.exitCode(), 0) << said;
        EXPECT_NE(said.find(c.actedOn ? "Booking found in Jira, not sent again: "
                                      : "Booking not found in Jira, sending it again: "),
                  std::string::npos)
            << said;
        EXPECT_EQ(worklogs(), 1);
        EXPECT_EQ(static_cast<std::size_t>(posts()), c.posts);
        EXPECT_TRUE(app::booking::OutboxFile(file).read().bookings.empty());
    }
}

TEST(SandboxOutbox, ARefusedConnectionIsKnownNeverToHaveReachedTheServer) {
    base::QtClock clock;
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    app::remote::QtHttpClient http{clock};
    auto refused =
        http.send({"POST",
                   "http://127.0.0.1:" + std::to_string(port) + "/rest/api/2/issue/KT-1/worklog/",
                   {},
                   "{}"});
    ASSERT_TRUE(settle(refused));
    std::exception_ptr failure;
    try {
        refused.get();
    } catch (...) {
        failure = std::current_exception();
    }
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(app::booking::outcomeOfFailure(failure), app::booking::Outcome::NotSent);

    // A connection the server broke after reading the request may have been acted on.
    sandbox::SandboxServer server(clock, kServerSecrets);
    const std::string serverOrigin = serveOnLoopback(server);
    ASSERT_FALSE(serverOrigin.empty());
    server.setFault("ping", connection(Fault::Connection::Reset));
    auto reset = http.send(pingRequest(serverOrigin));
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
}  // namespace kestro::sandbox_test
