// The tracker's HTTP client against the sandbox over real sockets: replies that are late,
// broken, hostile or missing, the connections it keeps and gives up, and what it never
// sends.
#include <gtest/gtest.h>

#include <QDir>
#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/integration/sandbox_fixture.h"

namespace kestro::sandbox_test {
namespace {

// Each case arms the "myself" fault, calls httpMyself, and checks either the decoded office or a
// substring of the error. The Latin-1 case must still yield "Zürich" without a declared charset.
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
        // The fault is set anew for every case; the first case's default Fault gives the plain
        // reply.
        server.setFault("myself", c.fault);
        auto myself = tracker->reporter().httpMyself();
        ASSERT_TRUE(settle(myself));
        if (c.error.empty()) {
            EXPECT_EQ(myself.get()["office"], c.office);
        } else {
            EXPECT_NE(errorOf(myself).find(c.error), std::string::npos) << errorOf(myself);
        }
    }
}

// A reply delayed by 600 ms must not keep a later request to another endpoint from settling first.
TEST_F(SandboxTest, LateReplyDoesNotHoldBackLaterRequestsAndAMissingOneNeverSettles) {
    server.setFault("myself", delayedBy(600));
    auto slow = tracker->reporter().httpMyself();
    auto fast = tracker->httpGetMyUnresolvedIssues();
    ASSERT_TRUE(settle(fast));
    EXPECT_FALSE(slow.isSettled());
    ASSERT_TRUE(settle(slow));
    EXPECT_FALSE(slow.hasError()) << errorOf(slow);

    server.setFault("search", connection(Fault::Connection::Silent));
    auto silent = tracker->httpGetMyUnresolvedIssues();
    // 500 ms is far below the fixture client's 5000 ms limit, so an unsettled future here means no
    // reply arrived, not a time-out still pending.
    test::spinFor(500);
    EXPECT_FALSE(silent.isSettled());
}

// Only differences of this count are compared, so any fixed offset in the listing cancels out.
int openDescriptors() {
    return static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).count());
}

// Counts descriptors whose link target starts with "socket:".
int openSockets() {
    int sockets = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code closedMeanwhile;
        // A descriptor closed between listing and reading sets the error code and leaves an empty
        // target, which counts as no socket.
        const std::string target = std::filesystem::read_symlink(entry, closedMeanwhile);
        sockets += target.starts_with("socket:") ? 1 : 0;
    }
    return sockets;
}

// Eight pings that never get a reply must all reach the server, and a ninth sent afterwards must
// settle within 1 s, so hung requests take up no slot a new one needs.
TEST_F(SandboxTest, RepliesThatNeverComeHoldBackNoOtherRequest) {
    server.setFault("ping", connection(Fault::Connection::Silent));
    std::vector<base::Future<app::remote::HttpResponse>> hung;
    for (int i = 0; i < 8; ++i) {
        hung.push_back(http.send(pingRequest(origin)));
    }
    // A pool of six connections per server would have let only six of them out.
    EXPECT_TRUE(test::spinUntil([&] { return server.requests().size() == 8; }, 5000))
        << server.requests().size() << " of 8 requests reached the server";

    server.clearFaults();
    auto next = http.send(pingRequest(origin));
    ASSERT_TRUE(settle(next, 1000)) << "a request waited for the hung ones";
    // 401 is the sandbox's answer to the placeholder token, so reaching it means the request went
    // round trip.
    EXPECT_EQ(next.get().status, 401);
    for (auto& request : hung) {
        EXPECT_FALSE(request.isSettled());
    }
}

// A client with a 200 ms no-data limit sends 40 silent pings, one every 50 ms, while the peak
// descriptor count is sampled. Every ping must fail with the abandonment message, growth must stay
// below one descriptor per request, and within 3 s the count must fall back to within 4 of the
// start.
TEST_F(SandboxTest, RequestThatMovesNoBytesIsAbandonedAndItsConnectionClosed) {
    app::remote::QtHttpClient quick(clock, std::chrono::milliseconds(200));
    server.setFault("ping", connection(Fault::Connection::Silent));
    const int before = openDescriptors();
    int most = before;
    std::vector<base::Future<app::remote::HttpResponse>> requests;
    for (int i = 0; i < 40; ++i) {
        requests.push_back(quick.send(pingRequest(origin)));
        test::spinFor(50);
        most = std::max(most, openDescriptors());
    }
    ASSERT_TRUE(test::spinUntil([&] {
        return std::all_of(requests.begin(), requests.end(),
                           [](const auto& r) { return r.isSettled(); });
    }));
    for (auto& request : requests) {
        EXPECT_EQ(errorOf(request), "POST /api/tracker/ping/: no data for 200 ms, abandoned");
    }
    // Both ends of a loopback connection are ours: about a dozen connections in flight.
    EXPECT_LT(most - before, 40) << "descriptors grew with every abandoned request";
    EXPECT_TRUE(test::spinUntil([&] { return openDescriptors() <= before + 4; }, 3000))
        << openDescriptors() - before << " descriptors more than before";

    server.clearFaults();
    // The same client must still work once the fault is cleared, so abandoning requests leaves it
    // usable.
    auto next = quick.send(pingRequest(origin));
    ASSERT_TRUE(settle(next));
    EXPECT_FALSE(next.hasError()) << errorOf(next);
}

TEST_F(SandboxTest, WholeRepliesLeaveTheirConnectionToTheNextRequestAndOnlyAFewAreKept) {
    const int before = openSockets();
    // Each distinct client port among the recorded requests from index from on is a distinct TCP
    // connection.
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
    // Three sequential pings on one port: a finished reply hands its connection to the next
    // request, even after a 401.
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
    EXPECT_EQ(clientPorts(3).size(), 5U);
    // Two sockets per spare stack, because the loopback server's end of each kept connection is
    // also in this process.
    const int kept = 2 * static_cast<int>(app::remote::QtHttpClient::kSpareStacks);
    EXPECT_TRUE(test::spinUntil([&] { return openSockets() <= before + kept; }, 3000))
        << openSockets() - before << " sockets more than before";
}

// A CR LF in a header value must be refused before anything is written. After 100 ms the server
// must have recorded no request at all.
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

// A 16 MiB body and an unfollowed redirect must both succeed. Nesting past 128 levels and a reset
// connection must fail with a message that starts with the request's method and path.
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
        // A 20 s limit leaves room for the 16 MiB body.
        ASSERT_TRUE(settle(myself, 20000));
        if (c.error.empty()) {
            EXPECT_FALSE(myself.hasError()) << errorOf(myself);
        } else {
            EXPECT_TRUE(errorOf(myself).starts_with(c.error)) << errorOf(myself);
        }
    }
    // The server records every request, so a followed redirect would show up as a request to the
    // redirect target.
    for (const auto& request : server.requests()) {
        EXPECT_FALSE(request.target.starts_with("/sandbox/redirected")) << "followed a redirect";
    }
}

// The sandbox sets cookies on the myself, login and register replies. After initState signs in,
// until the tracker token is non-empty, and a further ping and myself, no recorded request may
// carry a Cookie header.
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
        // header returns "" when the request has no such header, so any Cookie value at all fails
        // here.
        EXPECT_EQ(request.header("Cookie"), "");
    }
}

}  // namespace
}  // namespace kestro::sandbox_test
