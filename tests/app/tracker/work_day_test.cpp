/*
 * Tests the work day's pure helpers: turning "H:MM" text into a time of day, cutting a local time
 * down to its minute, and deciding whether each of the four reminders is due. The cases are data
 * tables run in loops, and each row is labelled with SCOPED_TRACE so that a failure names its
 * input. The WorkDay below holds work start 9:30, end 18:30, dinner 13:30 and dinner end 14:30,
 * which is the order the reminder cases imply.
 */
#include "app/tracker/work_day.h"

#include <gtest/gtest.h>

#include <chrono>

namespace kestro::app::tracker {
namespace {

using namespace std::chrono_literals;

// The parser takes the first digits-colon-digits run anywhere in the text and ignores the text
// around it and any seconds. It does no range check, so "25:90" gives 25 h + 90 min = 26:30, and
// "a1:2b" gives 1:02. It gives nothing when either side lacks ASCII digits or the hours overflow
// microseconds.
TEST(WorkDay, ParseDateStringTakesTheFirstHoursColonMinutesWithoutRangeCheck) {
    struct Case {
        const char* text;
        std::optional<base::Microseconds> parsed;
    };
    const Case cases[] = {
        {"09:30", 9h + 30min},
        {"9:5", 9h + 5min},
        {"18:30:00", 18h + 30min},
        {"25:90", 26h + 30min},
        {"00:00", 0min},
        {"8:00", 8h},
        {" 09:30", 9h + 30min},
        {"at 7:15 sharp", 7h + 15min},
        {"a1:2b", 1h + 2min},
        {"9.30", std::nullopt},
        {"09-30", std::nullopt},
        {":30", std::nullopt},
        {"9:", std::nullopt},
        {"", std::nullopt},
        {"٩:٣٠", std::nullopt},  // Arabic-Indic digits are not ASCII digits
        {"99999999999999999999:00", std::nullopt},
        {"2562047788:00", std::nullopt},  // hours that overflow microseconds
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseDateString(c.text), c.parsed);
    }
}

TEST(WorkDay, MinuteOfDayDropsTheSeconds) {
    // Midnight of a fixed day, in local time.
    const base::LocalTime day(std::chrono::sys_days(2026y / 12 / 15).time_since_epoch());
    // 9:30:59.999999 still gives 9:30, so even the last microsecond of a minute is dropped.
    EXPECT_EQ(minuteOfDay(day + 9h + 30min + 59s + 999999us), 9h + 30min);
    EXPECT_EQ(minuteOfDay(day + 23h + 59min + 30s), 23h + 59min);
    EXPECT_EQ(minuteOfDay(day), 0min);
}

TEST(WorkDay, EachReminderIsDueOnlyStrictlyAfterItsTimeAndInItsTrackingState) {
    const WorkDay day{9h + 30min, 18h + 30min, 13h + 30min, 14h + 30min};
    struct Case {
        Reminder reminder;
        bool tracking;
        base::Microseconds now;
        bool due;
    };
    // Each reminder is due only strictly after its time: 9:30 is not due and 9:31 is. WorkStart
    // and DinnerEnd need tracking off, while WorkEnd and DinnerStart need it on. DinnerStart stops
    // being due at the dinner's end, 14:30.
    const Case cases[] = {
        {Reminder::WorkStart, false, 9h + 30min, false},
        {Reminder::WorkStart, false, 9h + 31min, true},
        {Reminder::WorkStart, true, 9h + 31min, false},
        {Reminder::WorkEnd, true, 18h + 30min, false},
        {Reminder::WorkEnd, true, 18h + 31min, true},
        {Reminder::WorkEnd, false, 19h, false},
        {Reminder::DinnerStart, true, 13h + 30min, false},
        {Reminder::DinnerStart, true, 13h + 45min, true},
        {Reminder::DinnerStart, true, 14h + 30min, false},
        {Reminder::DinnerStart, false, 13h + 45min, false},
        {Reminder::DinnerEnd, false, 14h + 30min, false},
        {Reminder::DinnerEnd, false, 14h + 31min, true},
        {Reminder::DinnerEnd, true, 14h + 31min, false},
    };
    for (const Case& c : cases) {
        // The trace names the reminder and the time as a raw microsecond count.
        SCOPED_TRACE(std::string(reminderMessage(c.reminder)) + " at " +
                     std::to_string(c.now.count()));
        EXPECT_EQ(reminderDue(c.reminder, c.tracking, c.now, day), c.due);
    }
}

}  // namespace
}  // namespace kestro::app::tracker
