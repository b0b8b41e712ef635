// The outbox in virtual time against Jira at the HTTP seam: every way a booking's request
// can end, a restart in the middle, the accounts bookings belong to, the paces, what the
// user decides, the running interval and a second outbox on the same file.
#include "app/booking/booking_outbox.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <memory>

#include "app/remote/jira_protocol.h"
#include "tests/support/console_capture.h"
#include "tests/support/fake_http_client.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/virtual_clock.h"

namespace kestro::app::booking {
namespace {

using namespace std::chrono_literals;
using test::FakeReply;

constexpr const char* kJira = "https://jira.test";
constexpr const char* kEmail = "ivan@kestro.example";
constexpr const char* kToken = "pat-9";
const remote::JiraAccount kIvan{"ipetrov", kEmail};
const remote::JiraAccount kOlga{"osidorova", "olga@kestro.example"};

test::Endpoint post(const std::string& key) {
    return {"POST", remote::worklogPath(key)};
}

test::Endpoint list(const std::string& key) {
    return {"GET", remote::worklogListPath(key)};
}

FakeReply created(const std::string& id) {
    return FakeReply::json(nlohmann::json{{"id", id}}.dump(), 201);
}

class BookingOutboxTest : public ::testing::Test {
protected:
    // A new process's outbox over the same file, signed in unless told otherwise.
    std::unique_ptr<BookingOutbox> start(bool signIn = true) {
        auto outbox = std::make_unique<BookingOutbox>(clock, http, kJira, OutboxFile(path));
        outbox->open();
        if (signIn) {
            outbox->useToken(kToken);
            outbox->signedIn(kToken, kIvan);
        }
        return outbox;
    }

    // For the next case of a table: nothing sent, nothing on disk, signed in.
    std::unique_ptr<BookingOutbox> startAfresh() {
        http.clear();
        QFile::remove(path);
        return start();
    }

    Booking booking(const std::string& key, std::int64_t seconds = 1800) const {
        Booking made;
        made.issueKey = key;
        made.seconds = seconds;
        made.intervalEnd = clock.nowUtc();
        made.intervalStart = made.intervalEnd - std::chrono::seconds(seconds);
        return made;
    }

    // Jira's list of the issue's worklogs, holding this booking when `has`, as a Jira in
    // another zone gives it back, with whatever it holds besides.
    static std::string listWith(const Booking& booking, bool has,
                                nlohmann::json others = nlohmann::json::array()) {
        nlohmann::json worklogs = std::move(others);
        if (has) {
            worklogs.push_back(
                {{"id", "10100"},
                 {"author", {{"name", "ipetrov"}, {"emailAddress", "Ivan@Kestro.Example"}}},
                 {"comment", remote::kWorklogComment},
                 {"timeSpentSeconds", booking.seconds},
                 {"started", remote::jiraTime(booking.intervalStart, 5h + 30min)}});
        }
        return nlohmann::json{{"startAt", 0}, {"total", worklogs.size()}, {"worklogs", worklogs}}
            .dump();
    }

    // An issue whose worklogs come a page of one at a time, more than can be read.
    void queueEndlessList(const std::string& key, int pages = 1000) {
        for (int i = 1; i < pages; ++i) {
            http.queue({"GET", remote::worklogListPath(key, i)},
                       FakeReply::json(nlohmann::json{{"startAt", i},
                                                      {"maxResults", 1},
                                                      {"total", 100000},
                                                      {"worklogs", {{{"id", std::to_string(i)}}}}}
                                           .dump()));
        }
    }

    // The times the requests to this endpoint went out, as offsets from `since`.
    std::vector<base::Microseconds> timesOf(const test::Endpoint& endpoint) const {
        std::vector<base::Microseconds> times;
        for (std::size_t i = 0; i < http.sent.size(); ++i) {
            if (test::FakeHttpClient::endpointOf(http.sent[i]) == endpoint) {
                times.push_back(http.sentAt[i] - since);
            }
        }
        return times;
    }

    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("outbox.json"));
    test::VirtualClock clock;
    test::FakeHttpClient http{clock};
    base::Instant since = clock.nowUtc();
};

TEST_F(BookingOutboxTest, EveryEndOfARequestLeadsToExactlyOneWorklog) {
    struct Case {
        const char* name;
        std::vector<FakeReply> posts;  // the replies to the booking's requests, in turn
        // What each look-up finds, in turn; none when Jira is not to be asked.
        std::vector<bool> lookUpsFind;
        int postsSent;
    };
    const FakeReply down = FakeReply::json(R"({"errorMessages":["down"]})", 503);
    const FakeReply signInPage = [] {
        FakeReply page = FakeReply::json("<html><body>Sign in</body></html>", 200);
        page.contentType = "text/html";
        return page;
    }();
    const Case cases[] = {
        {"refused connection: sent again", {FakeReply::notSent(), created("1")}, {}, 2},
        {"reset after the request, Jira has it: not sent again", {FakeReply::lost()}, {true}, 1},
        {"reset after the request, Jira has none: two looks, then sent once more",
         {FakeReply::lost(), created("1")},
         {false, false},
         2},
        {"5xx, Jira has none: sent once more", {down, created("1")}, {false, false}, 2},
        {"5xx, Jira stored it first: not sent again", {down}, {true}, 1},
        // A slow Jira's gateway gives up, and Jira commits the worklog after it.
        {"504, committed between the looks: not sent again",
         {FakeReply::json("", 504)},
         {false, true},
         1},
        {"a sign-in page with 200, Jira has it: not sent again", {signInPage}, {true}, 1},
        {"a sign-in page with 200, Jira has none: sent once more",
         {signInPage, created("1")},
         {false, false},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto outbox = startAfresh();
        for (const FakeReply& reply : c.posts) {
            http.queue(post("KT-1"), reply);
        }
        const Booking made = booking("KT-1");
        for (const bool finds : c.lookUpsFind) {
            http.queue(list("KT-1"), FakeReply::json(listWith(made, finds)));
        }
        auto firstAttempt = outbox->add(made);
        clock.runPending();
        EXPECT_TRUE(firstAttempt.isSettled());
        EXPECT_EQ(outbox->pendingCount(), 1u) << "kept until Jira has it";
        clock.advance(20min);
        EXPECT_EQ(http.count(post("KT-1")), c.postsSent);
        EXPECT_EQ(http.count(list("KT-1")), static_cast<int>(c.lookUpsFind.size()));
        EXPECT_EQ(outbox->pendingCount(), 0u);
        // Every request of the booking is the same request, dated when the work began.
        for (const auto& request : http.sent) {
            if (request.method == "POST") {
                EXPECT_EQ(
                    request.body,
                    remote::worklogBody(kEmail, 1800, remote::jiraTime(made.intervalStart, 0s)));
            }
        }
        EXPECT_EQ(OutboxFile(path).read().bookings.size(), 0u);
    }
}

// Jira's gateway answers 504 after 60 s, Jira commits at 70 s: a look before it, or a
// single look, would send the booking twice.
TEST_F(BookingOutboxTest, AnUnknownOutcomeIsLookedForLateEnoughAndTwiceMinutesApart) {
    auto outbox = start();
    FakeReply gatewayTimeout = FakeReply::json("", 504);
    gatewayTimeout.delay = 60s;
    http.queue(post("KT-1"), gatewayTimeout);
    const Booking made = booking("KT-1");
    http.queue(list("KT-1"), FakeReply::json(listWith(made, false)));
    http.queue(list("KT-1"), FakeReply::json(listWith(made, false)));
    http.queue(post("KT-1"), created("2"));
    since = clock.nowUtc();
    outbox->add(made).detach();
    // Reports get through all the while: they hurry nothing that may be in Jira.
    for (int i = 0; i < 12 * 10; ++i) {
        clock.advance(5s);
        outbox->tryNow();
    }
    const std::vector<base::Microseconds> looks = timesOf(list("KT-1"));
    ASSERT_EQ(looks.size(), 2u);
    EXPECT_GE(looks[0], 60s + kCommitWait) << "looked before a slow Jira could commit";
    EXPECT_GE(looks[1] - looks[0], kLookUpsApart);
    const std::vector<base::Microseconds> posts = timesOf(post("KT-1"));
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_GE(posts[1], looks[1]);
    EXPECT_EQ(outbox->pendingCount(), 0u);
}

TEST_F(BookingOutboxTest, ARefusedBookingWaitsForANewTokenOrTheUser) {
    auto outbox = start();
    http.queue(post("KT-1"), FakeReply::json(R"({"errorMessages":["Unauthorized"]})", 401));
    test::ConsoleCapture console;
    outbox->add(booking("KT-1")).detach();
    clock.advance(3h);
    outbox->tryNow();
    outbox->useToken(kToken);  // the same token again: nothing changes
    clock.advance(1h);
    EXPECT_EQ(http.count(post("KT-1")), 1);
    EXPECT_EQ(outbox->summary().waiting, 0u);
    EXPECT_EQ(outbox->summary().needsUser, 1u);
    EXPECT_TRUE(
        console.containsLineStartingWith("Jira refused the booking KT-1, 1800 s (status 401)"));
    ASSERT_EQ(outbox->pending().size(), 1u);
    EXPECT_EQ(outbox->pending()[0].why, PendingBooking::Why::Refused);
    EXPECT_EQ(outbox->pending()[0].status, 401);
    EXPECT_TRUE(outbox->pending()[0].needsUser);

    // A new run under the same token leaves it refused: it was not tried again for nothing.
    outbox.reset();
    outbox = start();
    clock.advance(1h);
    EXPECT_EQ(http.count(post("KT-1")), 1);
    EXPECT_EQ(outbox->summary().needsUser, 1u);

    http.queue(post("KT-1"), created("2"));
    outbox->useToken("pat-new");
    outbox->signedIn("pat-new", kIvan);
    clock.runPending();
    ASSERT_EQ(http.count(post("KT-1")), 2);
    EXPECT_EQ(http.sent.back().headers[0].value, "Bearer pat-new");
    EXPECT_EQ(outbox->pendingCount(), 0u);
}

// The user saves a new token while a request under the old one is on its way: Jira's
// refusal of the old one says nothing about the new.
TEST_F(BookingOutboxTest, ARefusalOfTheTokenReplacedMeanwhileIsNotTheLastWord) {
    auto outbox = start();
    FakeReply refused = FakeReply::json(R"({"errorMessages":["Unauthorized"]})", 401);
    refused.delay = 2s;
    http.queue(post("KT-1"), refused);
    http.queue(post("KT-1"), created("2"));
    outbox->add(booking("KT-1")).detach();
    clock.advance(1s);
    outbox->useToken("pat-new");
    outbox->signedIn("pat-new", kIvan);
    clock.advance(2s);
    ASSERT_EQ(http.count(post("KT-1")), 2);
    EXPECT_EQ(http.sent.back().headers[0].value, "Bearer pat-new");
    EXPECT_EQ(outbox->pendingCount(), 0u);
}

// Another person's token is saved while a look for Ivan's booking is on its way: what comes
// of the look must not send Ivan's booking under Olga's token, nor hold it as refused.
TEST_F(BookingOutboxTest, ATokenSavedDuringALookDecidesNothingOfThatLook) {
    struct Case {
        const char* name;
        FakeReply secondLook;
    };
    const Case cases[] = {
        {"the look finds nothing", FakeReply::json(listWith(booking("KT-1"), false))},
        {"the look is refused", FakeReply::json(R"({"errorMessages":["Unauthorized"]})", 401)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto outbox = startAfresh();
        http.queue(post("KT-1"), FakeReply::lost());
        http.queue(list("KT-1"), FakeReply::json(listWith(booking("KT-1"), false)));
        FakeReply late = c.secondLook;
        late.delay = 10s;
        http.queue(list("KT-1"), late);
        outbox->add(booking("KT-1")).detach();
        clock.advance(kCommitWait + kLookUpsApart + 1s);
        ASSERT_EQ(http.count(list("KT-1")), 2);
        outbox->useToken("pat-olga");
        clock.advance(1h);
        EXPECT_EQ(http.count(post("KT-1")), 1) << "sent under Olga's token";
        EXPECT_EQ(outbox->summary().needsUser, 0u);
        // Ivan's token again: his booking goes on where it was.
        http.queue(list("KT-1"), FakeReply::json(listWith(booking("KT-1"), false)));
        http.queue(list("KT-1"), FakeReply::json(listWith(booking("KT-1"), false)));
        http.queue(post("KT-1"), created("9"));
        outbox->useToken(kToken);
        outbox->signedIn(kToken, kIvan);
        clock.advance(1h);
        EXPECT_EQ(http.count(post("KT-1")), 2);
        EXPECT_EQ(http.sent.back().headers[0].value, std::string("Bearer ") + kToken);
        EXPECT_EQ(outbox->pendingCount(), 0u);
    }
}

// The user presses "Отправить снова" on a booking Jira may have: it is looked for first;
// only where nothing can tell is his word taken.
TEST_F(BookingOutboxTest, SendingAgainLooksFirstWhereJiraMayHaveIt) {
    struct Case {
        const char* name;
        FakeReply list;
        PendingBooking::Why why;
        int looksAfterRetry;
    };
    const Case cases[] = {
        {"the list refused", FakeReply::json(R"({"errorMessages":["Forbidden"]})", 403),
         PendingBooking::Why::ListRefused, 1},
        {"a list too long to read",
         FakeReply::json(R"({"startAt":0,"maxResults":1,"total":100000,"worklogs":[{"id":"1"}]})"),
         PendingBooking::Why::CannotTell, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto outbox = startAfresh();
        http.queue(post("KT-1"), FakeReply::lost());
        http.queue(list("KT-1"), c.list);
        queueEndlessList("KT-1", 200);
        const Booking made = booking("KT-1");
        outbox->add(made).detach();
        clock.advance(5min);
        ASSERT_EQ(outbox->pending().size(), 1u);
        EXPECT_EQ(outbox->pending()[0].why, c.why);
        const int looks = http.count(list("KT-1"));
        http.queue(list("KT-1"), FakeReply::json(listWith(made, true)));
        http.queue(post("KT-1"), created("5"));
        ASSERT_TRUE(outbox->retry(outbox->pending()[0].id));
        clock.advance(10min);
        EXPECT_EQ(http.count(list("KT-1")), looks + c.looksAfterRetry);
        EXPECT_EQ(http.count(post("KT-1")), c.looksAfterRetry == 0 ? 2 : 1)
            << "sent again although Jira had it";
        EXPECT_EQ(outbox->pendingCount(), 0u);
    }
}

// A token whose account Jira never named (its "myself" failed) is replaced by a good one:
// what was made under it is nobody's until the user says, and he can.
TEST_F(BookingOutboxTest, BookingsOfATokenThatNeverSignedInWaitForTheUserWhenItIsReplaced) {
    auto outbox = start(false);
    outbox->useToken("pat-typo");
    outbox->add(booking("KT-1")).detach();
    clock.advance(1h);
    outbox->useToken(kToken);
    outbox->signedIn(kToken, kIvan);
    clock.advance(1h);
    EXPECT_TRUE(http.sent.empty());
    ASSERT_EQ(outbox->pending().size(), 1u);
    const PendingBooking shown = outbox->pending()[0];
    EXPECT_EQ(shown.why, PendingBooking::Why::NoAccount);
    EXPECT_TRUE(shown.needsUser);
    EXPECT_TRUE(shown.removable);
    // Still nobody's after a restart.
    outbox.reset();
    outbox = start();
    ASSERT_EQ(outbox->pending().size(), 1u);
    EXPECT_EQ(outbox->pending()[0].why, PendingBooking::Why::NoAccount);
    http.queue(post("KT-1"), created("1"));
    ASSERT_TRUE(outbox->retry(outbox->pending()[0].id));
    clock.runPending();
    ASSERT_EQ(http.count(post("KT-1")), 1);
    EXPECT_EQ(nlohmann::json::parse(http.sent.back().body)["author"]["emailAddress"], kEmail);
}

// Whose a booking is, only a sign-in says: not a token that cannot even be read (an empty
// one), and a token saved back after another gets its bookings back.
TEST_F(BookingOutboxTest, OnlyASignInDecidesWhoseABookingIs) {
    auto outbox = start(false);
    outbox->useToken("pat-one");
    outbox->add(booking("KT-1")).detach();
    outbox.reset();
    outbox = start(false);
    outbox->useToken("");  // the credential store could not be read in this run
    clock.advance(1h);
    EXPECT_EQ(outbox->pending().at(0).why, PendingBooking::Why::SignIn);
    outbox->useToken("pat-two");
    outbox->signedIn("pat-two", kIvan);
    EXPECT_EQ(outbox->pending().at(0).why, PendingBooking::Why::NoAccount);
    http.queue(post("KT-1"), created("1"));
    outbox->useToken("pat-one");
    outbox->signedIn("pat-one", kOlga);
    clock.runPending();
    ASSERT_EQ(http.count(post("KT-1")), 1);
    EXPECT_EQ(nlohmann::json::parse(http.sent.back().body)["author"]["emailAddress"],
              kOlga.emailAddress);
}

// The tracker that kept the folder had never signed in: its bookings meet this tracker's
// sign-in, which came before them.
TEST_F(BookingOutboxTest, ATakeOverGivesTheEarlierTrackersBookingsTheirAccount) {
    struct Case {
        const char* name;
        const char* firstToken;
        bool sent;
    };
    const Case cases[] = {
        {"the same token", kToken, true},
        {"another token", "pat-other", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        http.clear();
        QFile::remove(path);
        auto first = start(false);
        first->useToken(c.firstToken);
        first->add(booking("KT-1")).detach();
        auto second = start();
        ASSERT_TRUE(second->summary().keptElsewhere.has_value());
        first.reset();
        http.queue(post("KT-1"), created("1"));
        clock.advance(2min);
        EXPECT_EQ(http.count(post("KT-1")), c.sent ? 1 : 0);
        if (!c.sent) {
            ASSERT_EQ(second->pending().size(), 1u);
            EXPECT_EQ(second->pending()[0].why, PendingBooking::Why::NoAccount);
        }
        second.reset();
    }
}

// A 504 after a minute, and the process ends 20 s later: the next run still gives a slow
// Jira its two minutes, counted from the failure.
TEST_F(BookingOutboxTest, TheWaitForASlowJiraHoldsAcrossARestart) {
    {
        auto first = start();
        FakeReply gatewayTimeout = FakeReply::json("", 504);
        gatewayTimeout.delay = 60s;
        http.queue(post("KT-1"), FakeReply::notSent());
        http.queue(post("KT-1"), gatewayTimeout);
        first->add(booking("KT-1")).detach();
        clock.advance(5s);  // the second attempt goes, with the first one's stamp
        clock.advance(60s);
        ASSERT_EQ(http.count(post("KT-1")), 2);
        since = clock.nowUtc();  // the failure
        clock.advance(20s);
    }
    http.queue(list("KT-1"), FakeReply::json(listWith(booking("KT-1"), false)));
    http.queue(list("KT-1"), FakeReply::json(listWith(booking("KT-1"), false)));
    http.queue(post("KT-1"), created("1"));
    auto next = start();
    clock.advance(20min);
    const std::vector<base::Microseconds> looks = timesOf(list("KT-1"));
    ASSERT_EQ(looks.size(), 2u);
    EXPECT_GE(looks[0], kCommitWait);
    EXPECT_GE(looks[1] - looks[0], kLookUpsApart);
    EXPECT_EQ(next->pendingCount(), 0u);
}

// A request goes out with the stamp of an earlier one that never reached Jira, and the
// process ends while it is on its way: the next run gives a slow Jira its two minutes from
// its start, whatever the stamp says.
TEST_F(BookingOutboxTest, AnOldStampIsLookedForNoSoonerThanASlowJiraCouldCommit) {
    {
        auto first = start();
        for (int i = 0; i < 6; ++i) {
            http.queue(post("KT-1"), FakeReply::notSent());
        }
        first->add(booking("KT-1")).detach();
        clock.advance(10min);  // the seventh goes, and is never answered
        ASSERT_EQ(http.count(post("KT-1")), 7);
    }
    since = clock.nowUtc();
    http.queue(list("KT-1"), FakeReply::json(listWith(booking("KT-1"), false)));
    http.queue(list("KT-1"), FakeReply::json(listWith(booking("KT-1"), false)));
    auto next = start();
    clock.advance(10min);
    const std::vector<base::Microseconds> looks = timesOf(list("KT-1"));
    ASSERT_FALSE(looks.empty());
    EXPECT_GE(looks[0], kCommitWait);
}

// A tracker that ends while another keeps the folder says how much of its time is lost,
// the running task's too, which it books as its screens go.
TEST_F(BookingOutboxTest, WhatALockedOutTrackerCouldNotKeepIsCountedAtItsEnd) {
    auto first = start();
    auto second = start();
    second->add(booking("KT-2")).detach();
    second->close();
    test::ConsoleCapture console;
    second->add(booking("KT-3")).detach();  // the running task, booked as the screens go
    second.reset();
    EXPECT_TRUE(console.containsLineStartingWith(
        "2 booking(s) of this run are lost: another tracker kept this folder's bookings"))
        << ::testing::PrintToString(console.lines());
}

// A damaged file that could not be put aside at the start holds bookings that are this
// run's to send once a write has put them back.
TEST_F(BookingOutboxTest, ADamagedFilesReadableBookingsGoOnceTheyAreOnDiskAgain) {
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"bookings":[{"issue":"KT-1","seconds":600,"author":"ivan@kestro.example",)"
                   R"("authorName":"ipetrov","intervalStart":"2026-12-15T07:00:00.000Z",)"
                   R"("intervalEnd":"2026-12-15T07:10:00.000Z","started":)"
                   R"("2026-12-15T07:00:00.000+0000"},{"issue":"KT-2","seconds":"ten"}]})");
    }
    std::unique_ptr<BookingOutbox> outbox;
    {
        const test::FileSizeLimit fullDisk(16);
        outbox = start();
        clock.advance(1min);
        EXPECT_TRUE(http.sent.empty());
        EXPECT_EQ(outbox->pendingCount(), 0u);
    }
    http.queue(post("KT-1"), created("1"));
    http.queue(post("KT-3"), created("3"));
    outbox->add(booking("KT-3")).detach();
    clock.advance(1min);
    EXPECT_EQ(http.count(post("KT-1")), 1);
    EXPECT_EQ(http.count(post("KT-3")), 1);
    EXPECT_EQ(outbox->pendingCount(), 0u);
    EXPECT_TRUE(OutboxFile(path).read().bookings.empty());
}

TEST_F(BookingOutboxTest, TheUserSendsAgainOrRemovesWhatWaitsForHim) {
    auto outbox = start();
    http.queue(post("KT-404"),
               FakeReply::json(R"({"errorMessages":["Issue does not exist"]})", 404));
    http.queue(post("KT-405"),
               FakeReply::json(R"({"errorMessages":["Issue does not exist"]})", 404));
    outbox->add(booking("KT-404")).detach();
    outbox->add(booking("KT-405")).detach();
    clock.runPending();
    ASSERT_EQ(outbox->summary().needsUser, 2u);
    const std::vector<PendingBooking> shown = outbox->pending();
    ASSERT_EQ(shown.size(), 2u);

    test::ConsoleCapture console;
    EXPECT_TRUE(outbox->remove(shown[0].id));
    EXPECT_FALSE(outbox->remove(shown[0].id)) << "removed twice";
    EXPECT_TRUE(console.containsLineStartingWith("Booking removed by the user: KT-404, 1800 s"));
    EXPECT_EQ(OutboxFile(path).read().bookings.size(), 1u);

    http.queue(post("KT-405"), created("3"));
    EXPECT_TRUE(outbox->retry(shown[1].id));
    clock.runPending();
    EXPECT_EQ(http.count(post("KT-405")), 2);
    EXPECT_EQ(outbox->pendingCount(), 0u);
    EXPECT_TRUE(OutboxFile(path).read().bookings.empty());
}

// A lasting 5xx on one issue, or a list that cannot be read, holds back nothing of
// another issue; the issue's own bookings keep their order.
TEST_F(BookingOutboxTest, OneStuckIssueHoldsBackNoOther) {
    auto outbox = start();
    for (int i = 0; i < 200; ++i) {
        http.queue(post("KT-1"), FakeReply::json(R"({"errorMessages":["down"]})", 503));
        http.queue(list("KT-1"), FakeReply::json(R"({"errorMessages":["down"]})", 503));
    }
    outbox->add(booking("KT-1", 600)).detach();
    outbox->add(booking("KT-1", 1200)).detach();
    http.queue(post("KT-2"), created("1"));
    http.queue(post("KT-2"), created("2"));
    outbox->add(booking("KT-2", 600)).detach();
    clock.advance(1min);
    outbox->add(booking("KT-2", 660)).detach();
    clock.advance(1h);
    EXPECT_EQ(http.count(post("KT-2")), 2);
    EXPECT_EQ(http.count(post("KT-1")), 1) << "the issue's first booking is looked for, not sent";
    for (const auto& request : http.sent) {
        if (request.method == "POST" && request.url.find("KT-1") != std::string::npos) {
            EXPECT_NE(request.body.find("\"timeSpentSeconds\":\"600\""), std::string::npos)
                << "the issue's second booking went before its first";
        }
    }
    EXPECT_EQ(outbox->pendingCount(), 2u);
    const std::vector<PendingBooking> shown = outbox->pending();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].why, PendingBooking::Why::Checking);
    EXPECT_EQ(shown[1].why, PendingBooking::Why::Queued);
}

TEST_F(BookingOutboxTest, WhatCannotBeToldAfterABoundedEffortWaitsForTheUser) {
    struct Case {
        const char* name;
        FakeReply list;
        base::Microseconds givenUpWithin;
        PendingBooking::Why why;
    };
    const Case cases[] = {
        {"a day of 503s", FakeReply::json(R"({"errorMessages":["down"]})", 503), 25h,
         PendingBooking::Why::Failing},
        {"a day of sign-in pages", FakeReply::json("<html>Sign in</html>", 200), 25h,
         PendingBooking::Why::Failing},
        {"a list too long to read",
         FakeReply::json(R"({"startAt":0,"maxResults":1,"total":100000,"worklogs":[{"id":"1"}]})"),
         5min, PendingBooking::Why::CannotTell},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto outbox = startAfresh();
        http.queue(post("KT-1"), FakeReply::lost());
        for (int i = 0; i < 1000; ++i) {
            http.queue(list("KT-1"), c.list);
        }
        queueEndlessList("KT-1");
        outbox->add(booking("KT-1")).detach();
        clock.advance(c.givenUpWithin);
        ASSERT_EQ(outbox->summary().needsUser, 1u);
        ASSERT_EQ(outbox->pending().size(), 1u);
        EXPECT_EQ(outbox->pending()[0].why, c.why);
        const std::size_t asked = http.sent.size();
        clock.advance(24h);
        EXPECT_EQ(http.sent.size(), asked) << "asked again by itself";
        EXPECT_EQ(http.count(post("KT-1")), 1);
        // Held on disk as well: a new run does not start over.
        outbox.reset();
        outbox = start();
        clock.advance(1h);
        EXPECT_EQ(http.sent.size(), asked);
        EXPECT_EQ(outbox->summary().needsUser, 1u);
    }
}

TEST_F(BookingOutboxTest, WithoutTheNetworkItTriesAgainWithGrowingPausesAndLeavesTheFileAlone) {
    auto outbox = start();
    for (int i = 0; i < 400; ++i) {
        http.queue(post("KT-1"), FakeReply::notSent());
    }
    outbox->add(booking("KT-1")).detach();
    clock.runPending();
    EXPECT_EQ(http.sent.size(), 1u);
    {
        // Any write fails now: offline retries must not need one.
        const test::FileSizeLimit noWrites(16);
        // 5, 10, 20, 40 s after each failure, up to 5 minutes.
        for (const auto pause : {5s, 10s, 20s, 40s, 80s, 160s, 300s, 300s}) {
            clock.advance(pause - 1ms);
            const std::size_t before = http.sent.size();
            clock.advance(1ms);
            EXPECT_EQ(http.sent.size(), before + 1);
        }
        clock.advance(8h);
        EXPECT_LE(http.sent.size(), 9u + 8 * 12 + 1);
        EXPECT_FALSE(outbox->summary().cannotSave.has_value());
    }
    EXPECT_EQ(outbox->pending()[0].why, PendingBooking::Why::Network);
}

TEST_F(BookingOutboxTest, AReportThatGetsThroughHurriesOnlyWhatNeverReachedJiraAtMostOnceAMinute) {
    auto outbox = start();
    for (int i = 0; i < 50; ++i) {
        http.queue(post("KT-2"), FakeReply::notSent());
    }
    outbox->add(booking("KT-2")).detach();
    clock.advance(10min);  // the pause is at its longest now
    const int before = http.count(post("KT-2"));
    for (int i = 0; i < 12; ++i) {  // a minute of reports, every 5 s
        outbox->tryNow();
        clock.advance(5s);
    }
    EXPECT_EQ(http.count(post("KT-2")), before + 1);
    outbox->tryNow();
    clock.runPending();
    EXPECT_EQ(http.count(post("KT-2")), before + 2);

    // A booking Jira may have, whose look could not reach Jira: a report does not hurry the
    // look either.
    http.queue(post("KT-1"), FakeReply::lost());
    for (int i = 0; i < 20; ++i) {
        http.queue(list("KT-1"), FakeReply::notSent());
    }
    outbox->add(booking("KT-1")).detach();
    clock.advance(kCommitWait + 1s);
    ASSERT_EQ(http.count(list("KT-1")), 1);
    outbox->tryNow();
    clock.runPending();
    EXPECT_EQ(http.count(list("KT-1")), 1);
    clock.advance(1min);
    EXPECT_GE(http.count(list("KT-1")), 2) << "the look is tried again after its own pause";
}

TEST_F(BookingOutboxTest, JirasRetryAfterIsWaitedForByEveryIssue) {
    auto outbox = start();
    FakeReply busy = FakeReply::json(R"({"errorMessages":["Too many requests"]})", 429);
    busy.retryAfter = "600";
    http.queue(post("KT-1"), busy);
    http.queue(post("KT-1"), created("1"));
    http.queue(post("KT-2"), created("2"));
    since = clock.nowUtc();
    outbox->add(booking("KT-1")).detach();
    clock.runPending();
    outbox->add(booking("KT-2")).detach();
    clock.advance(9min);
    outbox->tryNow();
    clock.advance(59s);
    EXPECT_EQ(http.count(post("KT-1")), 1);
    EXPECT_EQ(http.count(post("KT-2")), 0);
    EXPECT_EQ(outbox->pending()[0].why, PendingBooking::Why::Paused);
    clock.advance(2s);
    EXPECT_EQ(http.count(post("KT-1")), 2);
    EXPECT_EQ(http.count(post("KT-2")), 1);
    EXPECT_GE(timesOf(post("KT-2")).at(0), 600s);
}

TEST_F(BookingOutboxTest, BookingsMadeOfflineGoOnceTheNetworkIsBackEachIssueInItsOrder) {
    auto outbox = start();
    std::vector<OutboxSummary> summaries;
    auto listening = outbox->onChanged().listen(
        [&](const OutboxSummary& summary) { summaries.push_back(summary); });
    for (int attempt = 0; attempt < 200; ++attempt) {
        for (int i = 1; i <= 3; ++i) {
            http.queue(post("KT-" + std::to_string(i)), FakeReply::notSent());
        }
    }
    for (int i = 0; i < 9; ++i) {
        outbox->add(booking("KT-" + std::to_string(i % 3 + 1), 60 * (i + 1))).detach();
        clock.advance(1min);
    }
    EXPECT_EQ(outbox->pendingCount(), 9u);
    http.clear();

    for (int i = 0; i < 9; ++i) {
        http.queue(post("KT-" + std::to_string(i % 3 + 1)), created(std::to_string(i)));
    }
    outbox->tryNow();  // a report got through
    clock.advance(1s);
    ASSERT_EQ(http.sent.size(), 9u);
    for (int issue = 1; issue <= 3; ++issue) {
        std::vector<std::string> seconds;
        for (const auto& request : http.sent) {
            if (test::FakeHttpClient::pathOf(request.url) ==
                remote::worklogPath("KT-" + std::to_string(issue))) {
                seconds.push_back(nlohmann::json::parse(request.body)["timeSpentSeconds"]);
            }
        }
        EXPECT_EQ(seconds, (std::vector<std::string>{std::to_string(60 * issue),
                                                     std::to_string(60 * (issue + 3)),
                                                     std::to_string(60 * (issue + 6))}));
    }
    EXPECT_EQ(outbox->pendingCount(), 0u);
    ASSERT_FALSE(summaries.empty());
    EXPECT_EQ(summaries.front().waiting, 1u);
    EXPECT_EQ(summaries.back().waiting, 0u);
}

// "Сегодня в Jira" counts what Jira took, sent or found there, from the file across a
// restart, for the current token's account alone and for today's local day alone; what
// still waits does not count.
TEST_F(BookingOutboxTest, WhatJiraTookTodayCountsForItsAccountAcrossARestart) {
    clock.setZone({3h, "MSK"});  // 11:00 on 15 December
    {
        auto outbox = start();
        http.queue(post("KT-1"), created("1"));
        outbox->add(booking("KT-1", 1800)).detach();
        const Booking lost = booking("KT-2", 900);
        http.queue(post("KT-2"), FakeReply::lost());
        http.queue(list("KT-2"), FakeReply::json(listWith(lost, true)));
        outbox->add(lost).detach();
        for (int i = 0; i < 20; ++i) {
            http.queue(post("KT-3"), FakeReply::notSent());
        }
        outbox->add(booking("KT-3", 600)).detach();
        clock.runPending();
        EXPECT_EQ(outbox->summary().secondsInJiraToday, 1800);
        clock.advance(kCommitWait + 1s);
        ASSERT_EQ(http.count(list("KT-2")), 1);
        EXPECT_EQ(outbox->summary().secondsInJiraToday, 1800 + 900);
        EXPECT_EQ(outbox->summary().waiting, 1u);
    }
    const std::deque<DeliveredBooking> onDisk = OutboxFile(path).read().delivered;
    ASSERT_EQ(onDisk.size(), 2u);
    EXPECT_EQ(onDisk.front().issueKey, "KT-1");
    EXPECT_EQ(onDisk.front().account, kIvan);
    EXPECT_EQ(onDisk.front().started, remote::jiraTime(since - 30min, 3h));
    EXPECT_EQ(onDisk.back().issueKey, "KT-2");

    http.clear();
    auto next = start(false);
    EXPECT_EQ(next->summary().secondsInJiraToday, 0) << "no token, nobody's";
    next->useToken(kToken);
    EXPECT_EQ(next->summary().secondsInJiraToday, 2700) << "the same token, before its sign-in";
    next->signedIn(kToken, kIvan);
    EXPECT_EQ(next->summary().secondsInJiraToday, 2700);
    next->useToken("pat-of-olga");
    EXPECT_EQ(next->summary().secondsInJiraToday, 0);
    next->signedIn("pat-of-olga", kOlga);
    EXPECT_EQ(next->summary().secondsInJiraToday, 0) << "another account's";
    next->useToken(kToken);
    next->signedIn(kToken, kIvan);
    // It is 08:02:01 UTC; the local midnight is at 21:00.
    clock.stepWall(12h + 57min);
    EXPECT_EQ(next->summary().secondsInJiraToday, 2700);
    clock.stepWall(1min);
    EXPECT_EQ(next->summary().secondsInJiraToday, 0);
}

TEST_F(BookingOutboxTest, ABookingInFlightWhenTheProcessDiesIsBookedExactlyOnceAfterARestart) {
    for (const bool jiraHasIt : {true, false}) {
        SCOPED_TRACE(jiraHasIt ? "Jira stored it" : "Jira never stored it");
        http.clear();
        QFile::remove(path);
        const Booking made = booking("KT-7");
        {
            auto dying = start();
            dying->add(made).detach();  // no reply comes: the process is gone before it
            clock.runPending();
            ASSERT_EQ(http.count(post("KT-7")), 1);
        }
        clock.advance(5min);
        http.queue(list("KT-7"), FakeReply::json(listWith(made, jiraHasIt)));
        http.queue(list("KT-7"), FakeReply::json(listWith(made, false)));
        http.queue(post("KT-7"), created("3"));
        http.queue(post("KT-8"), created("4"));
        auto next = start(false);
        EXPECT_EQ(next->pendingCount(), 1u);
        next->add(booking("KT-8")).detach();
        next->useToken(kToken);
        next->signedIn(kToken, kIvan);
        clock.advance(10min);
        EXPECT_EQ(http.count(list("KT-7")), jiraHasIt ? 1 : 2);
        EXPECT_EQ(http.count(post("KT-7")), jiraHasIt ? 1 : 2);
        EXPECT_EQ(http.count(post("KT-8")), 1);
        EXPECT_EQ(next->pendingCount(), 0u);
    }
}

TEST_F(BookingOutboxTest, NothingGoesBeforeTheTokensAccountIsKnownButEverythingIsWrittenAhead) {
    auto outbox = start(false);
    outbox->add(booking("KT-1")).detach();
    outbox->useToken(kToken);
    clock.advance(1h);
    EXPECT_TRUE(http.sent.empty());
    EXPECT_EQ(outbox->pending()[0].why, PendingBooking::Why::SignIn);
    const auto kept = OutboxFile(path).read().bookings;
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.front().issueKey, "KT-1");
    EXPECT_EQ(kept.front().seconds, 1800);
    EXPECT_FALSE(kept.front().account.known());
    EXPECT_EQ(kept.front().tokenTag, tokenTag(kToken));
    EXPECT_FALSE(kept.front().unsettledSince.has_value());

    // The process ends before the sign-in; the next one signs in with the same token.
    outbox.reset();
    http.queue(post("KT-1"), created("1"));
    outbox = start();
    clock.runPending();
    ASSERT_EQ(http.count(post("KT-1")), 1);
    EXPECT_EQ(nlohmann::json::parse(http.sent.back().body)["author"]["emailAddress"], kEmail);
    EXPECT_EQ(outbox->pendingCount(), 0u);
}

// Another person saves his token: the bookings made before belong to the first account
// and wait, shown, for its token, or for the user to remove them.
TEST_F(BookingOutboxTest, BookingsGoOnlyUnderATokenOfTheirAccount) {
    auto outbox = start();
    http.queue(post("KT-1"), FakeReply::notSent());
    http.queue(post("KT-2"), FakeReply::notSent());
    outbox->add(booking("KT-1")).detach();
    outbox->add(booking("KT-2")).detach();
    clock.runPending();
    ASSERT_EQ(http.sent.size(), 2u);
    http.clear();

    outbox->useToken("pat-olga");
    http.queue(post("KT-3"), created("7"));
    outbox->add(booking("KT-3")).detach();  // before Olga's sign-in: hers, when it completes
    outbox->signedIn("pat-olga", kOlga);
    clock.advance(2h);
    ASSERT_EQ(http.sent.size(), 1u) << "Ivan's bookings went under Olga's token";
    EXPECT_EQ(nlohmann::json::parse(http.sent[0].body)["author"]["emailAddress"],
              "olga@kestro.example");
    EXPECT_EQ(http.sent[0].headers[0].value, "Bearer pat-olga");
    const std::vector<PendingBooking> shown = outbox->pending();
    ASSERT_EQ(shown.size(), 2u);
    for (const PendingBooking& waiting : shown) {
        EXPECT_EQ(waiting.why, PendingBooking::Why::OtherAccount);
        EXPECT_EQ(waiting.account, kIvan);
        EXPECT_TRUE(waiting.removable);
        EXPECT_FALSE(waiting.needsUser);
    }
    EXPECT_EQ(outbox->summary().waiting, 2u);
    EXPECT_TRUE(outbox->remove(shown[1].id));

    // Ivan's token is back, a new one of his: his booking goes under it.
    http.queue(post("KT-1"), created("8"));
    outbox->useToken("pat-ivan-2");
    outbox->signedIn("pat-ivan-2", {"IPETROV", "Ivan@Kestro.Example"});
    clock.advance(30min);
    EXPECT_EQ(http.count(post("KT-1")), 1);
    EXPECT_EQ(http.count(post("KT-2")), 0);
    EXPECT_EQ(http.sent.back().headers[0].value, "Bearer pat-ivan-2");
    EXPECT_EQ(nlohmann::json::parse(http.sent.back().body)["author"]["emailAddress"], kEmail);
    EXPECT_EQ(outbox->pendingCount(), 0u);
}

TEST_F(BookingOutboxTest, AWriteAheadThatFailsSendsNothingAndSaysWhy) {
    auto outbox = start();
    test::ConsoleCapture console;
    {
        const test::FileSizeLimit fullDisk(16);
        outbox->add(booking("KT-1")).detach();
        clock.advance(10min);
        EXPECT_TRUE(http.sent.empty()) << "a booking not on disk went out";
        ASSERT_TRUE(outbox->summary().cannotSave.has_value());
        EXPECT_EQ(outbox->pending()[0].why, PendingBooking::Why::NotOnDisk);
    }
    EXPECT_TRUE(console.containsLineStartingWith(
        "Bookings cannot be saved (File too large): nothing is sent to Jira until they are on "
        "disk; trying again in 5 s"))
        << ::testing::PrintToString(console.lines());
    http.queue(post("KT-1"), created("1"));
    clock.advance(6min);
    EXPECT_FALSE(outbox->summary().cannotSave.has_value());
    EXPECT_EQ(http.count(post("KT-1")), 1);
    EXPECT_EQ(outbox->pendingCount(), 0u);
    EXPECT_TRUE(console.containsLineStartingWith("The bookings are on disk again"));
}

TEST_F(BookingOutboxTest, AFirstAttemptStampThatCannotBeWrittenSendsNothing) {
    auto outbox = start();
    // Jira asks for a minute's rest: the next booking is on disk and waits.
    FakeReply busy = FakeReply::json(R"({"errorMessages":["Too many requests"]})", 429);
    busy.retryAfter = "60";
    http.queue(post("KT-9"), busy);
    http.queue(post("KT-9"), created("9"));
    outbox->add(booking("KT-9")).detach();
    clock.runPending();
    outbox->add(booking("KT-1")).detach();
    ASSERT_EQ(OutboxFile(path).read().bookings.size(), 2u);
    {
        // The stamp of its first request cannot be written now.
        const test::FileSizeLimit fullDisk(16);
        clock.advance(2min);
        EXPECT_EQ(http.count(post("KT-1")), 0) << "sent without its stamp on disk";
    }
    http.queue(post("KT-1"), created("1"));
    clock.advance(6min);
    EXPECT_EQ(http.count(post("KT-1")), 1);
    EXPECT_EQ(outbox->pendingCount(), 0u);
}

// What a crash, a kill or a power cut leaves: the interval up to its last checkpoint.
TEST_F(BookingOutboxTest, TheRunningIntervalIsOnDiskAndBookedAfterACrashUpToItsCheckpoint) {
    clock.setZone({3h, "MSK"});
    const base::Instant chosen = clock.nowUtc();
    {
        auto crashing = start();
        crashing->track(RunningInterval{"KT-2", chosen, chosen, {}, "", ""});
        const auto onDisk = OutboxFile(path).read().running;
        ASSERT_TRUE(onDisk.has_value());
        EXPECT_EQ(onDisk->issueKey, "KT-2");
        EXPECT_EQ(onDisk->account, kIvan);
        EXPECT_EQ(onDisk->started, remote::jiraTime(chosen, 3h));
        clock.advance(29min + 40s);
        EXPECT_EQ(OutboxFile(path).read().running->reachedAt, chosen + 29min);
    }
    test::ConsoleCapture console;
    http.queue(post("KT-2"), created("1"));
    auto next = start();
    clock.runPending();
    EXPECT_TRUE(console.containsLineStartingWith(
        "The tracker ended while KT-2 was running; its time up to the last checkpoint is booked"));
    ASSERT_EQ(http.count(post("KT-2")), 1);
    EXPECT_EQ(http.sent.back().body,
              remote::worklogBody(kEmail, 29 * 60, remote::jiraTime(chosen, 3h)));
    EXPECT_FALSE(next->running().has_value());
    EXPECT_FALSE(OutboxFile(path).read().running.has_value());
}

TEST_F(BookingOutboxTest, ABookingThatEndsTheRunningIntervalTakesItOffTheFileInTheSameWrite) {
    auto outbox = start(false);
    const base::Instant chosen = clock.nowUtc();
    outbox->track(RunningInterval{"KT-2", chosen, chosen, {}, "", ""});
    clock.advance(30min);
    const Booking ended = booking("KT-2");
    ASSERT_EQ(ended.intervalStart, chosen);
    outbox->add(ended).detach();
    const OutboxContents onDisk = OutboxFile(path).read();
    EXPECT_EQ(onDisk.bookings.size(), 1u);
    EXPECT_FALSE(onDisk.running.has_value()) << "a crash now would book the interval twice";

    // Shorter than a minute since its checkpoint: nothing is booked of it.
    outbox->track(RunningInterval{"KT-3", clock.nowUtc(), clock.nowUtc(), {}, "", ""});
    clock.advance(50s);
    outbox.reset();
    test::ConsoleCapture console;
    auto next = start(false);
    EXPECT_EQ(next->pendingCount(), 1u);
    EXPECT_TRUE(console.containsLineStartingWith(
        "The tracker ended while KT-3 was running; the 0 s up to its last checkpoint are too "
        "short to be booked"));
}

// The window closes: the running task's booking is made while the program ends. Sent then,
// it would be cut off on its way, and the next run would have to look for it first.
TEST_F(BookingOutboxTest, WhatIsBookedWhileTheProgramEndsGoesAtTheNextStartWithoutALook) {
    {
        auto ending = start();
        ending->close();
        ending->add(booking("KT-1")).detach();
        clock.advance(1h);
        EXPECT_TRUE(http.sent.empty());
    }
    const auto kept = OutboxFile(path).read().bookings;
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_FALSE(kept.front().unsettledSince.has_value());
    http.queue(post("KT-1"), created("1"));
    auto next = start();
    clock.runPending();
    EXPECT_EQ(http.count(post("KT-1")), 1);
    EXPECT_EQ(http.count(list("KT-1")), 0);
    EXPECT_EQ(next->pendingCount(), 0u);
}

TEST_F(BookingOutboxTest, ASecondOutboxOnTheSameFileNeitherWritesNorSendsUntilTheFirstEnds) {
    auto first = start();
    for (int i = 0; i < 50; ++i) {
        http.queue(post("KT-1"), FakeReply::notSent());
    }
    first->add(booking("KT-1")).detach();
    clock.runPending();

    test::ConsoleCapture console;
    auto second = start();
    second->add(booking("KT-2")).detach();
    second->track(RunningInterval{"KT-3", clock.nowUtc(), clock.nowUtc(), {}, "", ""});
    clock.advance(10min);
    EXPECT_EQ(http.count(post("KT-2")), 0);
    const OutboxContents onDisk = OutboxFile(path).read();
    EXPECT_EQ(onDisk.bookings.size(), 1u);
    EXPECT_EQ(onDisk.bookings.front().issueKey, "KT-1");
    EXPECT_FALSE(onDisk.running.has_value());
    const OutboxSummary summary = second->summary();
    ASSERT_TRUE(summary.keptElsewhere.has_value());
    ASSERT_TRUE(summary.keptElsewhere->has_value());
    EXPECT_EQ((*summary.keptElsewhere)->pid, QCoreApplication::applicationPid());
    EXPECT_TRUE(console.containsLineStartingWith("The bookings in "))
        << ::testing::PrintToString(console.lines());
    EXPECT_FALSE(first->summary().keptElsewhere.has_value());

    // The first tracker ends: the second takes the folder over, with what it holds, and
    // what the first left goes first, looked for as its stamp says.
    first.reset();
    http.clear();
    http.queue(post("KT-2"), created("2"));
    http.queue(list("KT-1"), FakeReply::json(listWith(booking("KT-1"), false)));
    http.queue(list("KT-1"), FakeReply::json(listWith(booking("KT-1"), false)));
    http.queue(post("KT-1"), created("1"));
    clock.advance(1min);
    EXPECT_FALSE(second->summary().keptElsewhere.has_value());
    EXPECT_TRUE(console.containsLineStartingWith("The tracker that kept the bookings in "));
    EXPECT_EQ(http.count(post("KT-2")), 1);
    clock.advance(10min);
    EXPECT_EQ(http.count(post("KT-1")), 1);
    EXPECT_EQ(second->pendingCount(), 0u);
    ASSERT_TRUE(OutboxFile(path).read().running.has_value());
    EXPECT_EQ(OutboxFile(path).read().running->issueKey, "KT-3");
}

}  // namespace
}  // namespace kestro::app::booking
