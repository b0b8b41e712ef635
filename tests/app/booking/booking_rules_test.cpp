// What a reply or a failure means for a booking, and how a booking is recognised among an
// issue's worklogs.
#include "app/booking/booking_rules.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "app/remote/http_client.h"
#include "app/remote/jira_protocol.h"

namespace kestro::app::booking {
namespace {

using namespace std::chrono_literals;

TEST(BookingRules, StatusesSayWhetherJiraHasTheBookingOrMayHaveIt) {
    const std::pair<int, Outcome> cases[] = {
        {200, Outcome::Booked},  {201, Outcome::Booked},  {204, Outcome::Booked},
        {400, Outcome::Refused}, {401, Outcome::Refused}, {403, Outcome::Refused},
        {404, Outcome::Refused}, {413, Outcome::Refused}, {408, Outcome::NotSent},
        {429, Outcome::NotSent}, {302, Outcome::NotSent}, {500, Outcome::Unknown},
        {502, Outcome::Unknown}, {503, Outcome::Unknown}, {504, Outcome::Unknown},
    };
    for (const auto& [status, outcome] : cases) {
        SCOPED_TRACE(status);
        EXPECT_EQ(outcomeOfStatus(status), outcome);
    }
}

TEST(BookingRules, OnlyAConnectionThatNeverCameAboutProvesNothingWasSent) {
    using Delivery = remote::TransportError::Delivery;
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

TEST(BookingRules, JiraTimesReadWithTheirOffset) {
    const base::Instant noon =
        base::Instant(std::chrono::sys_days(std::chrono::year(2026) / 12 / 16)) + 12h;
    EXPECT_EQ(parseJiraTime("2026-12-16T12:00:00.000+0000"), noon);
    EXPECT_EQ(parseJiraTime("2026-12-16T15:00:00.000+0300"), noon);
    EXPECT_EQ(parseJiraTime("2026-12-16T07:00:00.250-0500"), noon + 250ms);
    EXPECT_EQ(parseJiraTime("2026-12-16T12:00:00.000Z"), noon);
    for (const char* bad :
         {"", "yesterday", "2026-12-16T12:00:00.000", "2026-13-16T12:00:00.000+0000"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(parseJiraTime(bad), std::nullopt);
    }
}

class FindBookedWorklog : public ::testing::Test {
protected:
    FindBookedWorklog() {
        booking.issueKey = "KT-1";
        booking.seconds = 1800;
        booking.authorEmail = "ivan@kestro.example";
        booking.firstAttemptAt = attempt;
    }

    static nlohmann::json worklog(const std::string& id, const std::string& email,
                                  std::int64_t seconds, std::string_view comment,
                                  const std::string& started) {
        return {{"id", id},
                {"author", {{"emailAddress", email}, {"name", "ipetrov"}}},
                {"comment", comment},
                {"timeSpentSeconds", seconds},
                {"started", started}};
    }

    static nlohmann::json list(std::initializer_list<nlohmann::json> worklogs) {
        return {{"startAt", 0}, {"total", worklogs.size()}, {"worklogs", worklogs}};
    }

    // 2026-12-16 12:00:00 UTC
    base::Instant attempt =
        base::Instant(std::chrono::sys_days(std::chrono::year(2026) / 12 / 16)) + 12h;
    Booking booking;
    const std::string_view comment = remote::kWorklogComment;
};

TEST_F(FindBookedWorklog,
       TakesOnlyTheAuthorsWorklogWithTheSecondsAndCommentStartedSinceTheAttempt) {
    const std::string atAttempt = "2026-12-16T12:00:00.000+0000";
    struct Case {
        const char* name;
        nlohmann::json worklog;
        bool found;
    };
    const Case cases[] = {
        {"the booking", worklog("11", booking.authorEmail, 1800, comment, atAttempt), true},
        {"received a second later",
         worklog("11", booking.authorEmail, 1800, comment, "2026-12-16T12:00:01.000+0000"), true},
        {"Jira's clock a minute behind",
         worklog("11", booking.authorEmail, 1800, comment, "2026-12-16T11:59:00.000+0000"), true},
        {"started long before the attempt",
         worklog("11", booking.authorEmail, 1800, comment, "2026-12-16T11:00:00.000+0000"), false},
        {"the author's address as Jira keeps it",
         worklog("11", "Ivan@Kestro.Example", 1800, comment, atAttempt), true},
        {"another author", worklog("11", "olga@kestro.example", 1800, comment, atAttempt), false},
        {"other seconds", worklog("11", booking.authorEmail, 1799, comment, atAttempt), false},
        {"booked by hand", worklog("11", booking.authorEmail, 1800, "Meeting", atAttempt), false},
        {"no start", worklog("11", booking.authorEmail, 1800, comment, ""), false},
        {"seconds as text",
         {{"id", "11"},
          {"author", {{"emailAddress", booking.authorEmail}}},
          {"comment", comment},
          {"timeSpentSeconds", "1800"},
          {"started", atAttempt}},
         false},
        {"no author",
         {{"id", "11"}, {"comment", comment}, {"timeSpentSeconds", 1800}, {"started", atAttempt}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = findBookedWorklog(list({c.worklog}), booking, {});
        EXPECT_EQ(found.has_value(), c.found);
        if (c.found) {
            EXPECT_EQ(found, std::optional<std::string>("11"));
        }
    }
}

TEST_F(FindBookedWorklog, AWorklogStandsForOneBookingOnly) {
    const nlohmann::json both =
        list({worklog("11", booking.authorEmail, 1800, comment, "2026-12-16T12:00:00.000+0000"),
              worklog("12", booking.authorEmail, 1800, comment, "2026-12-16T12:00:02.000+0000")});
    EXPECT_EQ(findBookedWorklog(both, booking, {}), std::optional<std::string>("11"));
    EXPECT_EQ(findBookedWorklog(both, booking, {"11"}), std::optional<std::string>("12"));
    EXPECT_EQ(findBookedWorklog(both, booking, {"11", "12"}), std::nullopt);
}

TEST_F(FindBookedWorklog, RepliesOfAnotherShapeCannotTellAndPagesSayWhereTheNextStarts) {
    const nlohmann::json one = worklog("1", "a@b", 60, comment, "2026-12-16T12:00:00.000+0000");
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
        if (c.page) {
            EXPECT_EQ(nextWorklogPage(c.reply), c.next);
        }
    }
}

TEST_F(FindBookedWorklog, NothingIsFoundForABookingNeverSent) {
    Booking neverSent = booking;
    neverSent.firstAttemptAt.reset();
    EXPECT_EQ(findBookedWorklog(list({worklog("11", booking.authorEmail, 1800, comment,
                                              "2026-12-16T12:00:00.000+0000")}),
                                neverSent, {}),
              std::nullopt);
}

}  // namespace
}  // namespace kestro::app::booking
