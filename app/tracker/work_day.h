#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "base/clock.h"

namespace kestro::app::tracker {

// A time of day as the user typed it ("09:30", "9:5", "18:30:00"): the first run of ASCII
// digits, a colon and a second run, as hours and minutes since midnight. Neither is range
// checked ("25:90" is 26 h 30 min); anything around the match is ignored. Nothing when
// there is no colon or a run is empty ("9.30", ":30", "9:") or too long for a number.
std::optional<base::Microseconds> parseDateString(std::string_view text);

// The local time of day to the whole minute, as the reminders compare it.
base::Microseconds minuteOfDay(base::LocalTime at);

// The four times of the working day, as durations since midnight.
struct WorkDay {
    base::Microseconds startAt;
    base::Microseconds endAt;
    base::Microseconds dinnerStartAt;
    base::Microseconds dinnerEndAt;
};

// The reminders, in the order each minute tick looks at them.
enum class Reminder { WorkStart, WorkEnd, DinnerStart, DinnerEnd };
inline constexpr std::array<Reminder, 4> kReminders{Reminder::WorkStart, Reminder::WorkEnd,
                                                    Reminder::DinnerStart, Reminder::DinnerEnd};

// The title of every alert of the tracker: the reminders and the questions about time away.
inline constexpr const char* kAlertTitle = "Уведомление";

// Whether the reminder's moment has come (its flag aside); every comparison is strict.
bool reminderDue(Reminder reminder, bool tracking, base::Microseconds now, const WorkDay& day);
const char* reminderMessage(Reminder reminder);

}  // namespace kestro::app::tracker
