// "Сегодня в Jira": which delivered bookings are today's in the user's zone, whose they are,
// what the record keeps, and the line's text.
#include <gtest/gtest.h>

#include <chrono>

#include "app/booking/booking_texts.h"
#include "app/booking/delivered.h"
#include "tests/support/virtual_clock.h"

namespace kestro::app::booking {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// Two distinct accounts; a booking made under kOlga's account stands for another person's and is
// never expected to count for the ivan user below.
const remote::JiraAccount kIvan{"ipetrov", "ivan@kestro.example"};
const remote::JiraAccount kOlga{"osidorova", "olga@kestro.example"};

// Builds an instant from a UTC calendar day plus a time of day: for example, utc(2026y / December
// / 16, 9h) is 09:00 UTC, which is 12:00 in Moscow at +3h.
base::Instant utc(year_month_day day, minutes time) {
    return base::Instant(sys_days(day)) + time;
}

// Makes a delivered booking of KT-1 that started at `started` and lasted `seconds`. By default it
// carries kIvan's account and the same token tag as the ivan user in the first test.
DeliveredBooking deliveredAt(base::Instant started, std::int64_t seconds,
                             const remote::JiraAccount& account = kIvan,
                             std::string tokenTag = "tag-of-pat") {
    DeliveredBooking booking;
    booking.issueKey = "KT-1";
    booking.account = account;
    booking.tokenTag = std::move(tokenTag);
    // The Jira form of the start and the instant itself are set from the same value, so the two
    // never disagree in these tests.
    booking.started = remote::jiraTime(started, 0us);
    booking.startedAt = started;
    booking.seconds = seconds;
    // Delivery is set one minute after the booking ends: a start at 20:50 with 600 seconds gives
    // 21:01.
    booking.deliveredAt = started + seconds * 1s + 1min;
    return booking;
}

// Central European time in 2026: summer time from 29 March 01:00 UTC to 25 October 01:00
// UTC.
base::LocalZone berlin(base::Instant at) {
    // The bounds are half-open: at exactly 01:00 UTC on 29 March it is already CEST, and at
    // exactly 01:00 UTC on 25 October it is CET again.
    const bool summer =
        at >= utc(2026y / March / 29, 60min) && at < utc(2026y / October / 25, 60min);
    return summer ? base::LocalZone{2h, "CEST"} : base::LocalZone{1h, "CET"};
}

// Each case fixes a zone rule, a now, the delivered bookings and a user. The expected value is the
// sum of the seconds of the bookings that are the user's and that started on now's local day.
TEST(TodayInJira, OnlyTheUsersBookingsThatStartedOnTodaysLocalDayCount) {
    struct Case {
        const char* name;
        std::function<base::LocalZone(base::Instant)> zone;
        base::Instant now;
        std::vector<DeliveredBooking> delivered;
        JiraUser user;
        std::int64_t seconds;
    };
    // The user whose bookings count: kIvan with the default token tag that deliveredAt gives.
    const JiraUser ivan{kIvan, "tag-of-pat"};
    // Builds a zone rule that ignores the instant and always returns the same offset, so these
    // cases have no daylight saving.
    const auto fixed = [](base::Microseconds offset) {
        return [offset](base::Instant) { return base::LocalZone{offset, "fixed"}; };
    };
    // Moscow at 12:00 on the 16th: 20:50 UTC is 23:50 on the 15th and is left out, while 21:10 UTC
    // is 00:10 and counts its 1200. At +05:30 the 16th begins at 18:30 UTC, so 600 + 900 = 1500.
    // Berlin's midnight of 25 October is 22:00 UTC (still CEST), giving 600 + 1800; its midnight
    // of 29 March is 23:00 UTC (still CET), giving only 600.
    const Case cases[] = {
        {"23:50 yesterday in Moscow is not today's, 00:10 today is",
         fixed(3h),
         utc(2026y / December / 16, 9h),
         {deliveredAt(utc(2026y / December / 15, 20h + 50min), 600),
          deliveredAt(utc(2026y / December / 15, 21h + 10min), 1200)},
         ivan,
         1200},
        {"+05:30: the local day begins at 18:30 UTC, not at UTC's midnight",
         fixed(5h + 30min),
         utc(2026y / December / 16, 4h + 30min),
         {deliveredAt(utc(2026y / December / 15, 18h + 25min), 300),
          deliveredAt(utc(2026y / December / 15, 18h + 35min), 600),
          deliveredAt(utc(2026y / December / 15, 23h), 900)},
         ivan,
         1500},
        {"the day the clocks go back: midnight was still summer time",
         berlin,
         utc(2026y / October / 25, 11h),
         {deliveredAt(utc(2026y / October / 24, 21h + 30min), 300),
          deliveredAt(utc(2026y / October / 24, 22h + 30min), 600),
          deliveredAt(utc(2026y / October / 25, 10h), 1800)},
         ivan,
         2400},
        {"the day the clocks go forward: midnight was still winter time",
         berlin,
         utc(2026y / March / 29, 18h),
         {deliveredAt(utc(2026y / March / 28, 22h + 30min), 300),
          deliveredAt(utc(2026y / March / 28, 23h + 30min), 600)},
         ivan,
         600},
        {"yesterday's booking delivered this morning is yesterday's",
         fixed(3h),
         utc(2026y / December / 16, 9h),
         {[] {
             // The booking started at 17:00 Moscow on the 15th and was delivered at 09:00 on the
             // 16th. The expected 0 shows that the day comes from the start, not from the
             // delivery.
             DeliveredBooking late = deliveredAt(utc(2026y / December / 15, 14h), 3600);
             late.deliveredAt = utc(2026y / December / 16, 6h);
             return late;
         }()},
         ivan,
         0},
        {"another account's bookings are not the user's; his address in another case is",
         fixed(3h),
         utc(2026y / December / 16, 9h),
         {deliveredAt(utc(2026y / December / 16, 6h), 3600, kOlga),
          deliveredAt(utc(2026y / December / 16, 7h), 1200, {"IPetrov", "Ivan@Kestro.Example"},
                      "tag-of-another-pat")},
         ivan,
         1200},
        {"before the sign-in names the account, the same token's bookings count",
         fixed(3h),
         utc(2026y / December / 16, 9h),
         {deliveredAt(utc(2026y / December / 16, 6h), 3600, kOlga, "tag-of-olgas-pat"),
          deliveredAt(utc(2026y / December / 16, 7h), 1200)},
         {std::nullopt, "tag-of-pat"},
         1200},
        {"without a token nobody's count",
         fixed(3h),
         utc(2026y / December / 16, 9h),
         {deliveredAt(utc(2026y / December / 16, 7h), 1200, kIvan, "")},
         {std::nullopt, ""},
         0},
        {"seconds are summed whole, many short bookings too",
         fixed(0h),
         utc(2026y / December / 16, 12h),
         {deliveredAt(utc(2026y / December / 16, 8h), 89),
          deliveredAt(utc(2026y / December / 16, 9h), 91),
          deliveredAt(utc(2026y / December / 16, 10h), 61)},
         ivan,
         241},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The virtual clock fixes both now and the zone rule per case, so the result never depends
        // on the machine's own clock or zone.
        test::VirtualClock clock(c.now);
        clock.setZoneRule(c.zone);
        // secondsStartedToday takes a deque, so each case's vector is copied into one.
        const std::deque<DeliveredBooking> delivered(c.delivered.begin(), c.delivered.end());
        // The expectations also say that an account matching kIvan only up to letter case counts,
        // even under another token tag. With no account named yet, only bookings with the user's
        // token tag count. An empty tag matches nothing.
        EXPECT_EQ(secondsStartedToday(delivered, c.user, clock), c.seconds);
    }
}

// trimDelivered drops bookings that started before the last three local days and keeps the rest in
// order. When more than kDeliveredKept remain, it drops the oldest first.
TEST(TodayInJira, TheRecordKeepsTheLastThreeLocalDaysAndAtMostItsBound) {
    // 16 December, 12:00 in Moscow.
    test::VirtualClock clock(utc(2026y / December / 16, 9h));
    // Today is the 16th in Moscow, so the 14th to the 16th are kept: the first booking goes, the
    // second is kept at the very edge, and the one started after today stays too.
    clock.setZone({3h, "MSK"});
    std::deque<DeliveredBooking> delivered{
        deliveredAt(utc(2026y / December / 13, 20h + 59min), 60),  // 23:59 on the 13th
        deliveredAt(utc(2026y / December / 13, 21h), 120),         // 00:00 on the 14th
        deliveredAt(utc(2026y / December / 16, 8h), 180),
        // Started "tomorrow": a clock that was set wrong, and may be again.
        deliveredAt(utc(2026y / December / 17, 8h), 240),
    };
    trimDelivered(delivered, clock);
    ASSERT_EQ(delivered.size(), 3u);
    EXPECT_EQ(delivered.front().seconds, 120);
    EXPECT_EQ(delivered.back().seconds, 240);

    delivered.clear();
    // All of these bookings started today. Their seconds, 0 to kDeliveredKept + 4, mark the order
    // in which they were delivered.
    for (std::size_t i = 0; i < kDeliveredKept + 5; ++i) {
        delivered.push_back(deliveredAt(utc(2026y / December / 16, 6h), static_cast<int>(i)));
    }
    trimDelivered(delivered, clock);
    ASSERT_EQ(delivered.size(), kDeliveredKept);
    // Five over the bound, so the bookings with seconds 0 to 4 are dropped and the one with 5
    // leads.
    EXPECT_EQ(delivered.front().seconds, 5) << "the oldest deliveries go first";
    EXPECT_EQ(delivered.back().seconds, static_cast<std::int64_t>(kDeliveredKept + 4));
}

// The seconds are floored to whole minutes, then split into hours and minutes. A zero part is left
// out unless both parts are zero, hours do not wrap at 24, and a negative total reads as 0 мин.
// For example, 3659 floors to 60 minutes and reads "1 ч".
TEST(TodayInJira, TheLineSaysHoursAndMinutesOfTheSecondsSummedThenFloored) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "Сегодня в Jira: 0 мин"},
        {59, "Сегодня в Jira: 0 мин"},
        {60, "Сегодня в Jira: 1 мин"},
        {45 * 60 + 59, "Сегодня в Jira: 45 мин"},
        {3600, "Сегодня в Jira: 1 ч"},
        {3659, "Сегодня в Jira: 1 ч"},
        {3660, "Сегодня в Jira: 1 ч 1 мин"},
        {5 * 3600 + 40 * 60 + 30, "Сегодня в Jira: 5 ч 40 мин"},
        {25 * 3600, "Сегодня в Jira: 25 ч"},
        {-60, "Сегодня в Jira: 0 мин"},
    };
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(todayInJiraLine(seconds), text) << seconds;
    }
}

}  // namespace
}  // namespace kestro::app::booking
