// What a reply or a failure means for a booking, how a booking is recognised among an
// issue's worklogs, and the paces of the outbox.
#include "app/booking/booking_rules.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "app/remote/http_client.h"
#include "app/remote/jira_protocol.h"

namespace kestro::app::booking {
namespace {

using namespace std::chrono_literals;

// 2026-12-16 12:00:00 UTC
const base::Instant kNoon =
    base::Instant(std::chrono::sys_days(std::chrono::year(2026) / 12 / 16)) + 12h;

// A 2xx status counts as Booked and most 4xx as Refused, but 408, 429 and the redirect 302 count
// as NotSent, and every 5xx is Unknown because Jira may or may not hold the worklog.
TEST(BookingRules, StatusesSayWhetherJiraHasTheBookingOrMayHaveIt) {
    const std::pair<int, Outcome> cases[] = {
        {200, Outcome::Booked},  {201, Outcome::Booked},  {204, Outcome::Booked},
        {400, Outcome::Refused}, {401, Outcome::Refused}, {403, Outcome::Refused},
        {404, Outcome::Refused}, {413, Outcome::Refused}, {408, Outcome::NotSent},
        {429, Outcome::NotSent}, {302, Outcome::NotSent}, {500, Outcome::Unknown},
        {502, Outcome::Unknown}, {503, Outcome::Unknown}, {504, Outcome::Unknown},
    };
    for (const auto& [status, outcome] : cases) {
        // The trace names the failing status, since one loop checks all fifteen cases.
        SCOPED_TRACE(status);
        EXPECT_EQ(outcomeOfStatus(status), outcome);
    }
}

// A single-sign-on proxy's login page, or a host's "we have moved" page, comes with 200.
TEST(BookingRules, ASuccessCountsOnlyWithAWorklogInItsBody) {
    struct Case {
        int status;
        const char* body;
        Outcome outcome;
    };
    // A success counts as Booked only when its body is a JSON object whose "id" is a non-empty
    // string or a number. An HTML page, an object without an id, an empty or null id, an array and
    // an empty 204 body all give Unknown, while a 404 stays Refused whatever its body holds.
    const Case cases[] = {
        {201, R"({"id":"10001","timeSpentSeconds":1800})", Outcome::Booked},
        {200, R"({"id":10001})", Outcome::Booked},
        {200, "<html><body>Sign in to continue</body></html>", Outcome::Unknown},
        {200, R"({"message":"moved"})", Outcome::Unknown},
        {200, R"({"id":""})", Outcome::Unknown},
        {200, R"({"id":null})", Outcome::Unknown},
        {200, R"([{"id":"1"}])", Outcome::Unknown},
        {204, "", Outcome::Unknown},
        {404, R"({"id":"1"})", Outcome::Refused},
        {503, "", Outcome::Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // Every reply claims "application/json", even the HTML page, so the outcome rests on what
        // the body holds and not on the declared type.
        EXPECT_EQ(outcomeOfReply({c.status, "application/json", c.body, ""}), c.outcome);
    }
}

TEST(BookingRules, OnlyAConnectionThatNeverCameAboutProvesNothingWasSent) {
    using Delivery = remote::TransportError::Delivery;
    // A TransportError is NotSent only when built with Delivery::NotSent; one built with
    // Delivery::Unknown or without a delivery gives Unknown. A RequestError gives Refused, and any
    // other exception gives Unknown.
    const std::pair<std::exception_ptr, Outcome> cases[] = {
        {std::make_exception_ptr(remote::TransportError("refused", Delivery::NotSent)),
         Outcome::NotSent},
        {std::make_exception_ptr(remote::TransportError("reset", Delivery::Unknown)),
         Outcome::Unknown},
        {std::make_exception_ptr(remote::TransportError("quiet for 90 s")), Outcome::Unknown},
        {std::make_exception_ptr(remote::RequestError("token with a line break")),
         Outcome::Refused},
        {std::make_exception_ptr(std::runtime_error("anything else")), Outcome::Unknown},
    };
    for (const auto& [failure, outcome] : cases) {
        EXPECT_EQ(outcomeOfFailure(failure), outcome);
    }
}

// The offset is taken off the local time: 15:00 at +0300 and 17:30 at +0530 both give 12:00 UTC,
// 07:00:00.250 at -0500 keeps its 250 ms, and "Z" stands for UTC.
TEST(BookingRules, JiraTimesReadWithTheirOffset) {
    EXPECT_EQ(remote::parseJiraTime("2026-12-16T12:00:00.000+0000"), kNoon);
    EXPECT_EQ(remote::parseJiraTime("2026-12-16T15:00:00.000+0300"), kNoon);
    EXPECT_EQ(remote::parseJiraTime("2026-12-16T07:00:00.250-0500"), kNoon + 250ms);
    EXPECT_EQ(remote::parseJiraTime("2026-12-16T17:30:00.000+0530"), kNoon);
    EXPECT_EQ(remote::parseJiraTime("2026-12-16T12:00:00.000Z"), kNoon);
    // Empty text, words, a time without an offset, and month 13 all give nullopt rather than a
    // guessed instant.
    for (const char* bad :
         {"", "yesterday", "2026-12-16T12:00:00.000", "2026-13-16T12:00:00.000+0000"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(remote::parseJiraTime(bad), std::nullopt);
    }
}

// Holds a booking of 1800 s on KT-1 by ipetrov for 11:30 to 12:00 UTC, with the start as sent in
// +0300.
class FindBookedWorklog : public ::testing::Test {
protected:
    FindBookedWorklog() {
        booking.issueKey = "KT-1";
        booking.seconds = 1800;
        booking.account = {"ipetrov", "ivan@kestro.example"};
        booking.intervalStart = kNoon - 30min;
        booking.intervalEnd = kNoon;
        booking.started = "2026-12-16T14:30:00.000+0300";  // 11:30 UTC
    }

    static nlohmann::json worklog(const std::string& id, nlohmann::json author,
                                  std::int64_t seconds, std::string_view comment,
                                  const std::string& started) {
        return {{"id", id},
                {"author", std::move(author)},
                {"comment", comment},
                {"timeSpentSeconds", seconds},
                {"started", started}};
    }
    // The address differs in case from the booking's, so the cases below show addresses matched
    // without regard to case.
    static nlohmann::json ivan() {
        return {{"name", "ipetrov"}, {"emailAddress", "Ivan@Kestro.Example"}};
    }

    // Total equals the number of worklogs, so the list is a single complete page.
    static nlohmann::json list(std::initializer_list<nlohmann::json> worklogs) {
        return {{"startAt", 0}, {"total", worklogs.size()}, {"worklogs", worklogs}};
    }

    Booking booking;
    // The comment written on booked worklogs; a worklog with any other comment, such as "Meeting",
    // is not taken for a booking.
    const std::string_view comment = remote::kWorklogComment;
    // Its start as a Jira in another zone gives it back.
    const std::string inJirasZone = "2026-12-16T17:00:00.000+0530";
};

// Jira's clock plays no part: the start is what the tracker sent, whenever it arrived.
TEST_F(FindBookedWorklog, TakesOnlyTheAccountsWorklogWithTheSecondsCommentAndStart) {
    struct Case {
        const char* name;
        nlohmann::json worklog;
        bool found;
    };
    // A match needs the same second of start, with milliseconds ignored: 11:30:00.999 matches, but
    // 11:30:01.000 and 11:29:59.999 do not. It also needs seconds equal as a number, not text, and
    // the same account. The account is matched by name without regard to case, or by address when
    // Jira gives no name; another name at the same address is rejected. A numeric id comes back as
    // the text "11".
    const Case cases[] = {
        {"the booking, in Jira's zone", worklog("11", ivan(), 1800, comment, inJirasZone), true},
        {"the same second, other milliseconds",
         worklog("11", ivan(), 1800, comment, "2026-12-16T11:30:00.999+0000"), true},
        {"a second later", worklog("11", ivan(), 1800, comment, "2026-12-16T11:30:01.000+0000"),
         false},
        {"a second earlier", worklog("11", ivan(), 1800, comment, "2026-12-16T11:29:59.999+0000"),
         false},
        {"by the user name, the address changed since",
         worklog("11", {{"name", "IPETROV"}, {"emailAddress", "i.petrov@kestro.example"}}, 1800,
                 comment, inJirasZone),
         true},
        {"by the address where Jira gives no name",
         worklog("11", {{"emailAddress", "IVAN@kestro.example"}}, 1800, comment, inJirasZone),
         true},
        {"another user of the same address",
         worklog("11", {{"name", "olga"}, {"emailAddress", "ivan@kestro.example"}}, 1800, comment,
                 inJirasZone),
         false},
        {"other seconds", worklog("11", ivan(), 1799, comment, inJirasZone), false},
        {"booked by hand", worklog("11", ivan(), 1800, "Meeting", inJirasZone), false},
        {"no start", worklog("11", ivan(), 1800, comment, ""), false},
        {"seconds as text",
         {{"id", "11"},
          {"author", ivan()},
          {"comment", comment},
          {"timeSpentSeconds", "1800"},
          {"started", inJirasZone}},
         false},
        {"no author",
         {{"id", "11"}, {"comment", comment}, {"timeSpentSeconds", 1800}, {"started", inJirasZone}},
         false},
        {"a number for its id",
         {{"id", 11},
          {"author", ivan()},
          {"comment", comment},
          {"timeSpentSeconds", 1800},
          {"started", inJirasZone}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The empty set passes over no worklog ids; the next test shows ids in it being skipped.
        const auto found = findBookedWorklog(list({c.worklog}), booking, {});
        EXPECT_EQ(found.has_value(), c.found);
        if (c.found) {
            EXPECT_EQ(found, std::optional<std::string>("11"));
        }
    }
}

// Ids already given to other bookings are passed over, so the first unclaimed match is returned.
// With 11 claimed this gives 12, and with both claimed nothing is found.
TEST_F(FindBookedWorklog, AWorklogStandsForOneBookingOnly) {
    const nlohmann::json both = list({worklog("11", ivan(), 1800, comment, inJirasZone),
                                      worklog("12", ivan(), 1800, comment, inJirasZone)});
    EXPECT_EQ(findBookedWorklog(both, booking, {}), std::optional<std::string>("11"));
    EXPECT_EQ(findBookedWorklog(both, booking, {"11"}), std::optional<std::string>("12"));
    EXPECT_EQ(findBookedWorklog(both, booking, {"11", "12"}), std::nullopt);
}

// A booking without a start or without an account matches nothing, even a worklog that fits it in
// every other way.
TEST_F(FindBookedWorklog, NothingIsFoundForABookingWithoutAStartOrAnAccount) {
    const nlohmann::json one = list({worklog("11", ivan(), 1800, comment, inJirasZone)});
    Booking undated = booking;
    undated.started.clear();
    EXPECT_EQ(findBookedWorklog(one, undated, {}), std::nullopt);
    Booking nobodys = booking;
    nobodys.account = {};
    EXPECT_EQ(findBookedWorklog(one, nobodys, {}), std::nullopt);
}

TEST_F(FindBookedWorklog, RepliesOfAnotherShapeCannotTellAndPagesSayWhereTheNextStarts) {
    const nlohmann::json one = worklog("1", ivan(), 60, comment, inJirasZone);
    // Passing null leaves "startAt" or "total" out of the page.
    const auto page = [&](nlohmann::json startAt, nlohmann::json total, nlohmann::json worklogs) {
        nlohmann::json made{{"worklogs", std::move(worklogs)}};
        if (!startAt.is_null()) {
            made["startAt"] = std::move(startAt);
        }
        if (!total.is_null()) {
            made["total"] = std::move(total);
        }
        return made;
    };
    struct Case {
        nlohmann::json reply;
        bool page;
        std::optional<std::int64_t> next;
    };
    // The next page starts at startAt plus the worklogs shown, and exists only while that is below
    // total. For example, 0 + 2 < 3 gives 2, and a missing startAt counts as 0, so 0 + 1 < 5 gives
    // 1. At the range's end, INT64_MAX - 2 + 1 gives INT64_MAX - 1, and the sums that would reach
    // or pass INT64_MAX end the list instead of overflowing. A reply that is not an object with a
    // "worklogs" array, a negative startAt, counts given as text, or an empty page short of its
    // total is not a page.
    const Case cases[] = {
        {list({}), true, std::nullopt},
        {nlohmann::json{{"worklogs", nlohmann::json::array()}}, true, std::nullopt},
        {page(0, 2, {one, one}), true, std::nullopt},
        // The first page of a busy issue: the newest worklogs are on a later one.
        {page(0, 3, {one, one}), true, 2},
        {page(2, 3, {one}), true, std::nullopt},
        {page(nullptr, 5, {one}), true, 1},
        {page(4, 3, nlohmann::json::array()), true, std::nullopt},
        // Counts at the end of the range: the page ends the list, nothing overflows.
        {page(INT64_MAX, INT64_MAX, {one}), true, std::nullopt},
        {page(INT64_MAX - 1, INT64_MAX, {one}), true, std::nullopt},
        {page(INT64_MAX - 2, INT64_MAX, {one}), true, INT64_MAX - 1},
        {nlohmann::json(nullptr), false, std::nullopt},
        {nlohmann::json::array(), false, std::nullopt},
        {nlohmann::json{{"worklogs", "none"}}, false, std::nullopt},
        {nlohmann::json{{"errorMessages", {"Issue does not exist"}}}, false, std::nullopt},
        // Nothing on it, yet more to come: the next page would be this one again.
        {page(0, 2, nlohmann::json::array()), false, std::nullopt},
        {page(-1, 2, {one}), false, std::nullopt},
        {page("0", 2, {one}), false, std::nullopt},
        {page(0, "2", {one}), false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.dump());
        EXPECT_EQ(isWorklogPage(c.reply), c.page);
        // nextWorklogPage is checked only for replies that isWorklogPage accepts.
        if (c.page) {
            EXPECT_EQ(nextWorklogPage(c.reply), c.next);
        }
    }
}

// Surrounding spaces are allowed around whole seconds, and a date ending in GMT is measured from
// kNoon. For example, 12:02:30 gives 150 s, a past date gives 0, and 86400 s, an overflowing
// number or a date a day later are capped at kLongestPause. A negative value, a fraction, words,
// an empty string or a date without GMT give nullopt.
TEST(BookingRules, RetryAfterIsSecondsOrADateAndNeverStopsTheBookingsForGood) {
    struct Case {
        const char* value;
        std::optional<base::Microseconds> wait;
    };
    const Case cases[] = {
        {"120", 120s},
        {" 7 ", 7s},
        {"0", 0s},
        {"3600", 1h},
        {"86400", kLongestPause},
        {"99999999999999999999999", kLongestPause},
        {"Wed, 16 Dec 2026 12:02:30 GMT", 150s},
        {"Wed, 16 Dec 2026 11:00:00 GMT", 0s},  // already past
        {"Thu, 17 Dec 2026 12:00:00 GMT", kLongestPause},
        {"", std::nullopt},
        {"-5", std::nullopt},
        {"1.5", std::nullopt},
        {"soon", std::nullopt},
        {"Wed, 16 Dec 2026 12:02:30", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(parseRetryAfter(c.value, kNoon), c.wait);
    }
}

// The same token always gives the same 16-character tag, one extra character changes the tag, and
// the token's opening text does not appear in it.
TEST(BookingRules, ATokenTagTellsTokensApartWithoutHoldingThem) {
    const std::string token = "NjM4MzQ1NjY3ODkwOpersonal-access-token";
    EXPECT_EQ(tokenTag(token), tokenTag(token));
    EXPECT_NE(tokenTag(token), tokenTag(token + "x"));
    EXPECT_EQ(tokenTag(token).size(), 16u);
    EXPECT_EQ(tokenTag(token).find("NjM4"), std::string::npos);
}

// The first look-up comes kCommitWait after the booking became unsettled. After one empty look-up,
// the next comes kLookUpsApart after the last one; both waits are at least two minutes.
TEST(BookingRules, ALookUpWaitsForASlowJiraAndTheNextOneMinutesLater) {
    Booking booking;
    booking.unsettledSince = kNoon;
    EXPECT_EQ(nextLookUpAt(booking), kNoon + kCommitWait);
    booking.emptyLookUps = 1;
    booking.lastLookUpAt = kNoon + 10min;
    EXPECT_EQ(nextLookUpAt(booking), kNoon + 10min + kLookUpsApart);
    EXPECT_GE(kCommitWait, 2min);
    EXPECT_GE(kLookUpsApart, 2min);
}

// Giving up needs both kGiveUpAfterFailures failures and 24 hours since the first failure: 23 h is
// not enough, three failures over 48 h are not enough, and no failingSince at all never gives up.
TEST(BookingRules, OnlyADayOfManyFailuresMakesABookingTheUsers) {
    Booking booking;
    booking.failingSince = kNoon;
    booking.jiraFailures = kGiveUpAfterFailures;
    EXPECT_FALSE(failedLongEnough(booking, kNoon + 23h));
    EXPECT_TRUE(failedLongEnough(booking, kNoon + 24h));
    // A laptop that slept through the night has tried but a few times.
    booking.jiraFailures = 3;
    EXPECT_FALSE(failedLongEnough(booking, kNoon + 48h));
    booking.failingSince.reset();
    booking.jiraFailures = kGiveUpAfterFailures;
    EXPECT_FALSE(failedLongEnough(booking, kNoon + 48h));
}

}  // namespace
}  // namespace kestro::app::booking
