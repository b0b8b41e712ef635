/*
 * Test scaffolding for a tracker that talks to the fake HTTP client. It provides the named
 * endpoints the tracker calls, builders for fake replies, a header lookup, and TrackerRemoteTest,
 * which builds a fresh MainScreenState from the harness's services before each test. Tests queue
 * replies first, then call start() or startSignedIn(), which runs initState and the clock's
 * pending work so that the queued replies are consumed.
 */
#pragma once

// A tracker talking to its servers over the fake HTTP client, in virtual time, with the
// endpoints it uses and the replies the tests give.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/remote/jira_protocol.h"
#include "app/remote/tracker_protocol.h"
#include "app/tracker/main_screen_state.h"
#include "tests/support/console_capture.h"
#include "tests/support/tracker_harness.h"

namespace kestro::test {

namespace endpoints {

inline const Endpoint kMyself{"GET", "/rest/api/2/myself"};
// Taken from the protocol's own constant, so the expected path follows any change to it.
inline const Endpoint kSearch{"GET", std::string(app::remote::kUnresolvedIssuesPath)};
inline const Endpoint kLogin{"POST", "/api/user/login/"};
inline const Endpoint kRegister{"POST", "/api/user/register/"};
inline const Endpoint kPing{"POST", "/api/tracker/ping/"};

inline Endpoint worklog(const std::string& key) {
    return {"POST", app::remote::worklogPath(key)};
}

}  // namespace endpoints

// Sets only status and body; content type and delay keep FakeReply's defaults unless html() or
// delayed() change them.
inline FakeReply json(int status, std::string body) {
    FakeReply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

inline FakeReply delayed(FakeReply reply, base::Microseconds delay) {
    reply.delay = delay;
    return reply;
}

inline FakeReply html(int status, std::string body) {
    FakeReply reply = json(status, std::move(body));
    reply.contentType = "text/html";
    return reply;
}

inline FakeReply transportFailure(std::string message) {
    FakeReply reply;
    reply.transportFailure = std::move(message);
    return reply;
}

// Returns the first header with exactly that name. The placeholder lets an expectation show a
// missing header plainly, rather than as an empty value.
inline std::string header(const app::remote::HttpRequest& request, const std::string& name) {
    for (const auto& h : request.headers) {
        if (h.name == name) {
            return h.value;
        }
    }
    return "<absent>";
}

class TrackerRemoteTest : public ::testing::Test, protected TrackerHarness {
protected:
    void SetUp() override { reset(); }

    void reset() {
        tracker = std::make_unique<app::tracker::MainScreenState>(services());
        // Cleared after the tracker is made, so each test starts from an empty fake client
        // whatever was queued before reset.
        http.clear();
    }

    void start() {
        tracker->initState();
        // Runs what initState posted or made due now, without moving virtual time, so replies with
        // no delay arrive.
        clock.runPending();
    }

    // Queues the replies of one sign-in sequence, in the order the servers give them.
    void queueSignInReplies(const std::vector<FakeReply>& myself,
                            const std::vector<FakeReply>& logins,
                            const std::vector<FakeReply>& registrations) {
        // Replies are queued in list order for each endpoint, e.g. a failing login followed by one
        // that succeeds.
        for (const FakeReply& reply : myself) {
            http.queue(endpoints::kMyself, reply);
        }
        for (const FakeReply& reply : logins) {
            http.queue(endpoints::kLogin, reply);
        }
        for (const FakeReply& reply : registrations) {
            http.queue(endpoints::kRegister, reply);
        }
    }

    // Signs the tracker in at once with the tracker token "tracker-token".
    void startSignedIn() {
        http.queue(endpoints::kMyself, json(200, R"({"emailAddress":"ivan@kestro.example"})"));
        http.queue(endpoints::kLogin, json(200, R"({"token":"tracker-token"})"));
        start();
        // An ASSERT in a void helper returns only from this helper; the calling test goes on
        // unless it checks for a fatal failure.
        ASSERT_EQ(tracker->reporter().trackerToken(), "tracker-token");
    }

    const app::tracker::TrackerFields& fields() const { return tracker->fields(); }

    std::unique_ptr<app::tracker::MainScreenState> tracker;
    ConsoleCapture console;
};

}  // namespace kestro::test
