// The outbox in virtual time against Jira at the HTTP seam: every way a booking's request
// can end, a restart in the middle, and the order of bookings made offline.
#include "app/booking/booking_outbox.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>

#include "app/remote/jira_protocol.h"
#include "tests/support/console_capture.h"
#include "tests/support/fake_http_client.h"
#include "tests/support/virtual_clock.h"

namespace kestro::app::booking {
namespace {

using namespace std::chrono_literals;
using test::FakeReply;

constexpr const char* kJira = "https://jira.test";
constexpr const char* kEmail = "ivan@kestro.example";

test::Endpoint post(const std::string& key) {
    return {"POST", remote::worklogPath(key)};
}

test::Endpoint list(const std::string& key) {
    return {"GET", remote::worklogListPath(key)};
}

class BookingOutboxTest : public ::testing::Test {
protected:
    std::unique_ptr<BookingOutbox> start() {
        auto outbox = std::make_unique<BookingOutbox>(clock, http, kJira, OutboxFile(path));
        outbox->open();
        return outbox;
    }

    Booking booking(const std::string& key, std::int64_t seconds = 1800) const {
        Booking made;
        made.issueKey = key;
        made.seconds = seconds;
        made.authorEmail = kEmail;
        made.intervalEnd = clock.nowUtc();
        made.intervalStart = made.intervalEnd - std::chrono::seconds(seconds);
        return made;
    }

    // Jira's list of the issue's worklogs, holding this booking as received at `received`.
    static std::string listWith(const Booking& booking, const std::string& received) {
        nlohmann::json worklogs = nlohmann::json::array();
        if (!received.empty()) {
            worklogs.push_back({{"id", "10100"},
                                {"author", {{"emailAddress", booking.authorEmail}}},
                                {"comment", remote::kWorklogComment},
                                {"timeSpentSeconds", booking.seconds},
                                {"started", received}});
        }
        return nlohmann::json{{"startAt", 0}, {"total", worklogs.size()}, {"worklogs", worklogs}}
            .dump();
    }

    // Jira's time stamp of the virtual clock's present.
    std::string jiraNow() const {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(clock.nowUtc().time_since_epoch())
                .count();
        return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC)
            .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz+0000"))
            .toStdString();
    }

    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("outbox.json"));
    test::VirtualClock clock;
    test::FakeHttpClient http{clock};
};

TEST_F(BookingOutboxTest, EveryEndOfARequestLeadsToExactlyOneWorklog) {
    struct Case {
        const char* name;
        std::vector<FakeReply> posts;  // the replies to the booking's requests, in turn
        // The list of worklogs Jira gives when asked; "" when it is not to be asked.
        std::string listHolds;
        int postsSent;
    };
    const Booking made = booking("KT-1");
    const Case cases[] = {
        {"refused connection: sent again",
         {FakeReply::notSent(), FakeReply::json(R"({"id":"1"})", 201)},
         "",
         2},
        {"reset after the request, Jira has it: not sent again", {FakeReply::lost()}, "booked", 1},
        {"reset after the request, Jira has none: sent once more",
         {FakeReply::lost(), FakeReply::json(R"({"id":"1"})", 201)},
         "none",
         2},
        {"5xx, Jira has none: sent once more",
         {FakeReply::json(R"({"errorMessages":["down"]})", 503),
          FakeReply::json(R"({"id":"1"})", 201)},
         "none",
         2},
        {"5xx, Jira stored it first: not sent again",
         {FakeReply::json(R"({"errorMessages":["down"]})", 503)},
         "booked",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        http.clear();
        QFile::remove(path);
        auto outbox = start();
        outbox->useToken("pat-9");
        for (const FakeReply& reply : c.posts) {
            http.queue(post("KT-1"), reply);
        }
        auto firstAttempt = outbox->add(made);
        // The list is asked for after the first request; Jira dates what it stored then.
        if (!c.listHolds.empty()) {
            http.queue(list("KT-1"),
                       FakeReply::json(listWith(made, c.listHolds == "booked" ? jiraNow() : "")));
        }
        clock.runPending();
        EXPECT_TRUE(firstAttempt.isSettled());
        EXPECT_EQ(outbox->pendingCount(), 1u) << "kept until Jira has it";
        clock.advance(10min);
        EXPECT_EQ(http.count(post("KT-1")), c.postsSent);
        EXPECT_EQ(http.count(list("KT-1")), c.listHolds.empty() ? 0 : 1);
        EXPECT_EQ(outbox->pendingCount(), 0u);
        // Every request of the booking is the same request.
        for (const auto& request : http.sent) {
            if (request.method == "POST") {
                EXPECT_EQ(request.body, remote::worklogBody(kEmail, 1800));
            }
        }
        EXPECT_EQ(OutboxFile(path).read().size(), 0u);
    }
}

TEST_F(BookingOutboxTest, ARefusedBookingWaitsForANewTokenAndIsThenSent) {
    auto outbox = start();
    outbox->useToken("pat-old");
    http.queue(post("KT-1"), FakeReply::json(R"({"errorMessages":["Unauthorized"]})", 401));
    test::ConsoleCapture console;
    outbox->add(booking("KT-1")).detach();
    clock.advance(3h);
    outbox->tryNow();
    outbox->useToken("pat-old");  // the same token again: nothing changes
    clock.advance(1h);
    EXPECT_EQ(http.count(post("KT-1")), 1);
    EXPECT_EQ(outbox->pendingCount(), 1u);
    EXPECT_TRUE(
        console.containsLineStartingWith("Jira refused the booking KT-1, 1800 s (status 401)"));

    http.queue(post("KT-1"), FakeReply::json(R"({"id":"2"})", 201));
    outbox->useToken("pat-new");
    clock.runPending();
    ASSERT_EQ(http.count(post("KT-1")), 2);
    EXPECT_EQ(http.sent.back().headers[0].value, "Bearer pat-new");
    EXPECT_EQ(outbox->pendingCount(), 0u);
}

// The user saves a new token while a request under the old one is on its way: Jira's
// refusal of the old one says nothing about the new.
TEST_F(BookingOutboxTest, ARefusalOfTheTokenReplacedMeanwhileIsNotTheLastWord) {
    auto outbox = start();
    outbox->useToken("pat-old");
    FakeReply refused = FakeReply::json(R"({"errorMessages":["Unauthorized"]})", 401);
    refused.delay = 2s;
    http.queue(post("KT-1"), refused);
    http.queue(post("KT-1"), FakeReply::json(R"({"id":"2"})", 201));
    outbox->add(booking("KT-1")).detach();
    clock.advance(1s);
    outbox->useToken("pat-new");
    clock.advance(2s);
    ASSERT_EQ(http.count(post("KT-1")), 2);
    EXPECT_EQ(http.sent.back().headers[0].value, "Bearer pat-new");
    EXPECT_EQ(outbox->pendingCount(), 0u);
}

TEST_F(BookingOutboxTest, BookingsMadeOfflineGoInTheirOrderOnceTheNetworkIsBack) {
    auto outbox = start();
    outbox->useToken("pat-9");
    std::vector<std::size_t> counts;
    auto listening = outbox->onPendingChanged().listen(
        [&](const std::size_t& count) { counts.push_back(count); });
    for (int attempt = 0; attempt < 20; ++attempt) {
        http.queue(post("KT-1"), FakeReply::notSent());
    }
    for (int i = 1; i <= 10; ++i) {
        outbox->add(booking("KT-" + std::to_string(i), 60 * i)).detach();
        clock.advance(1min);
    }
    // Offline: only the first is tried, now and then.
    ASSERT_GE(http.sent.size(), 2u);
    EXPECT_EQ(http.count(post("KT-1")), static_cast<int>(http.sent.size()));
    EXPECT_EQ(outbox->pendingCount(), 10u);
    http.clear();

    for (int i = 1; i <= 10; ++i) {
        http.queue(post("KT-" + std::to_string(i)), FakeReply::json(R"({})", 201));
    }
    outbox->tryNow();  // a report got through
    clock.runPending();
    ASSERT_EQ(http.sent.size(), 10u);
    for (int i = 1; i <= 10; ++i) {
        EXPECT_EQ(test::FakeHttpClient::pathOf(http.sent[static_cast<std::size_t>(i - 1)].url),
                  remote::worklogPath("KT-" + std::to_string(i)));
    }
    EXPECT_EQ(outbox->pendingCount(), 0u);
    ASSERT_FALSE(counts.empty());
    EXPECT_EQ(counts.front(), 1u);
    EXPECT_EQ(counts.back(), 0u);
}

TEST_F(BookingOutboxTest, WithoutTheNetworkItTriesAgainWithGrowingPauses) {
    auto outbox = start();
    outbox->useToken("pat-9");
    for (int i = 0; i < 6; ++i) {
        http.queue(post("KT-1"), FakeReply::notSent());
    }
    outbox->add(booking("KT-1")).detach();
    clock.runPending();
    EXPECT_EQ(http.sent.size(), 1u);
    // 5, 10, 20, 40 s after each failure.
    for (const auto pause : {5s, 10s, 20s, 40s}) {
        clock.advance(pause - 1ms);
        const std::size_t before = http.sent.size();
        clock.advance(1ms);
        EXPECT_EQ(http.sent.size(), before + 1);
    }
}

TEST_F(BookingOutboxTest, ABookingInFlightWhenTheProcessDiesIsBookedExactlyOnceAfterARestart) {
    for (const bool jiraHasIt : {true, false}) {
        SCOPED_TRACE(jiraHasIt ? "Jira stored it" : "Jira never stored it");
        http.clear();
        QFile::remove(path);
        const Booking made = booking("KT-7");
        {
            auto dying = start();
            dying->useToken("pat-9");
            dying->add(made).detach();  // no reply comes: the process is gone before it
            clock.runPending();
            ASSERT_EQ(http.count(post("KT-7")), 1);
        }
        const std::string received = jiraHasIt ? jiraNow() : "";
        clock.advance(5min);
        http.queue(list("KT-7"), FakeReply::json(listWith(made, received)));
        http.queue(post("KT-7"), FakeReply::json(R"({"id":"3"})", 201));
        auto next = start();
        EXPECT_EQ(next->pendingCount(), 1u);
        next->add(booking("KT-8")).detach();
        http.queue(post("KT-8"), FakeReply::json(R"({"id":"4"})", 201));
        next->useToken("pat-9");
        clock.runPending();
        EXPECT_EQ(http.count(list("KT-7")), 1);
        EXPECT_EQ(http.count(post("KT-7")), jiraHasIt ? 1 : 2);
        EXPECT_EQ(next->pendingCount(), 0u);
        // What the earlier run left goes before what this run made.
        ASSERT_GE(http.sent.size(), 3u);
        EXPECT_EQ(test::FakeHttpClient::pathOf(http.sent.back().url), remote::worklogPath("KT-8"));
    }
}

TEST_F(BookingOutboxTest, NothingIsSentBeforeATokenIsKnownButEverythingIsWrittenAhead) {
    auto outbox = start();
    outbox->add(booking("KT-1")).detach();
    clock.advance(1h);
    EXPECT_TRUE(http.sent.empty());
    const auto kept = OutboxFile(path).read();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.front().issueKey, "KT-1");
    EXPECT_EQ(kept.front().seconds, 1800);
    EXPECT_EQ(kept.front().authorEmail, kEmail);
    EXPECT_FALSE(kept.front().firstAttemptAt.has_value());
}

TEST_F(BookingOutboxTest, AListJiraCannotGiveWholeIsAskedForAgainNotTakenForNone) {
    auto outbox = start();
    outbox->useToken("pat-9");
    const Booking made = booking("KT-1");
    http.queue(post("KT-1"), FakeReply::lost());
    outbox->add(made).detach();
    clock.runPending();
    const std::string sentAt = jiraNow();
    // A proxy's JSON page, then an empty page short of its total: neither can say it is
    // not there.
    http.queue(list("KT-1"), FakeReply::json(R"({"errorMessages":["Service unavailable"]})"));
    http.queue(list("KT-1"),
               FakeReply::json(R"({"startAt":0,"maxResults":1,"total":2,"worklogs":[]})"));
    http.queue(list("KT-1"), FakeReply::json(listWith(made, sentAt)));
    clock.advance(10min);
    EXPECT_EQ(http.count(list("KT-1")), 3);
    EXPECT_EQ(http.count(post("KT-1")), 1) << "sent again on a list that could not tell";
    EXPECT_EQ(outbox->pendingCount(), 0u);
}

// A busy issue lists its worklogs in pages, the newest on the last: the look-up reads on
// until it finds the booking or the list ends.
TEST_F(BookingOutboxTest, ABusyIssuesWorklogsAreReadPageByPage) {
    struct Case {
        const char* name;
        bool onLastPage;
        int posts;
    };
    const Case cases[] = {
        {"on the last page: not sent again", true, 1},
        {"on no page: sent once more", false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        http.clear();
        auto outbox = start();
        outbox->useToken("pat-9");
        const Booking made = booking("KT-1");
        http.queue(post("KT-1"), FakeReply::lost());
        outbox->add(made).detach();
        clock.runPending();
        const auto other = [&](const char* id) {
            return nlohmann::json{{"id", id},
                                  {"author", {{"emailAddress", "maria@kestro.example"}}},
                                  {"comment", remote::kWorklogComment},
                                  {"timeSpentSeconds", made.seconds},
                                  {"started", jiraNow()}};
        };
        nlohmann::json last = nlohmann::json::parse(listWith(made, c.onLastPage ? jiraNow() : ""));
        last["worklogs"].insert(last["worklogs"].begin(), other("10003"));
        last["startAt"] = 2;
        last["total"] = 2 + last["worklogs"].size();
        http.queue(list("KT-1"),
                   FakeReply::json(nlohmann::json{{"startAt", 0},
                                                  {"maxResults", 2},
                                                  {"total", last["total"]},
                                                  {"worklogs", {other("10001"), other("10002")}}}
                                       .dump()));
        http.queue({"GET", remote::worklogListPath("KT-1", 2)}, FakeReply::json(last.dump()));
        http.queue(post("KT-1"), FakeReply::json(R"({"id":"10200"})", 201));
        clock.advance(10min);
        EXPECT_EQ(http.count(list("KT-1")), 1);
        EXPECT_EQ(http.count({"GET", remote::worklogListPath("KT-1", 2)}), 1);
        EXPECT_EQ(http.count(post("KT-1")), c.posts);
        EXPECT_EQ(outbox->pendingCount(), 0u);
    }
}

// Two bookings of one issue with the same seconds (two full hours), sent one after the
// other, each reply lost; the first is found in Jira, the second had not reached it. After
// a restart the first one's worklog must not pass for the second.
TEST_F(BookingOutboxTest, AWorklogFoundForOneBookingNeverPassesForAnotherAfterARestart) {
    const Booking first = booking("KT-1", 3600);
    const Booking second = booking("KT-1", 3600);
    {
        auto outbox = start();
        outbox->useToken("pat-9");
        http.queue(post("KT-1"), FakeReply::lost());
        outbox->add(first).detach();
        outbox->add(second).detach();
        clock.runPending();
        http.queue(list("KT-1"), FakeReply::json(listWith(first, jiraNow())));
        http.queue(post("KT-1"), FakeReply::lost());
        clock.advance(10s);
        ASSERT_EQ(http.count(post("KT-1")), 2);
        ASSERT_EQ(outbox->pendingCount(), 1u);
    }
    // Jira holds the first booking's worklog only.
    http.queue(list("KT-1"), FakeReply::json(listWith(first, jiraNow())));
    http.queue(post("KT-1"), FakeReply::json(R"({"id":"10101"})", 201));
    auto next = start();
    next->useToken("pat-9");
    clock.advance(1min);
    EXPECT_EQ(http.count(post("KT-1")), 3) << "the second booking was taken for booked";
    EXPECT_EQ(next->pendingCount(), 0u);
}

TEST_F(BookingOutboxTest, ANewRunGivesBookingsRefusedUnderAnEarlierTokenAnotherChance) {
    {
        auto earlier = start();
        earlier->useToken("pat-typo");
        http.queue(post("KT-1"), FakeReply::json(R"({"errorMessages":["Unauthorized"]})", 401));
        earlier->add(booking("KT-1")).detach();
        clock.runPending();
        ASSERT_TRUE(OutboxFile(path).read().front().refused);
    }
    http.queue(post("KT-1"), FakeReply::json(R"({"id":"5"})", 201));
    auto next = start();
    next->useToken("pat-typo");  // even the same token: it may have been fixed at Jira
    clock.runPending();
    EXPECT_EQ(http.count(post("KT-1")), 2);
    EXPECT_EQ(next->pendingCount(), 0u);
}

TEST_F(BookingOutboxTest, AReportThatGetsThroughHurriesOnlyWhatWaitsForTheNetwork) {
    auto outbox = start();
    outbox->useToken("pat-9");
    http.queue(post("KT-1"), FakeReply::json(R"({"errorMessages":["down"]})", 503));
    outbox->add(booking("KT-1")).detach();
    clock.runPending();
    // Jira failed: its next look comes after the pause, not with the next report.
    http.queue(list("KT-1"), FakeReply::json(listWith(booking("KT-1"), "")));
    http.queue(post("KT-1"), FakeReply::json(R"({"id":"6"})", 201));
    outbox->tryNow();
    clock.runPending();
    EXPECT_EQ(http.count(list("KT-1")), 0);
    clock.advance(5s);
    EXPECT_EQ(http.count(list("KT-1")), 1);
    EXPECT_EQ(outbox->pendingCount(), 0u);

    // The network was away: the next report that gets through sends it at once.
    http.queue(post("KT-2"), FakeReply::notSent());
    outbox->add(booking("KT-2")).detach();
    clock.runPending();
    http.queue(post("KT-2"), FakeReply::json(R"({"id":"7"})", 201));
    outbox->tryNow();
    clock.runPending();
    EXPECT_EQ(http.count(post("KT-2")), 2);
    EXPECT_EQ(outbox->pendingCount(), 0u);
}

}  // namespace
}  // namespace kestro::app::booking
