// Task switching with its worklog booking, and the minute tick with the work-day
// reminders.
#include "app/native/alert_dialog.h"
#include "app/tracker/elapsed.h"
#include "app/tracker/main_screen_state.h"
#include "app/tracker/work_day.h"
#include "base/console.h"

#include <algorithm>

namespace kestro::app::tracker {

namespace {

base::Microseconds timeOfDay(const std::string& text) {
    const auto parsed = parseDateString(text);
    if (!parsed) {
        throw base::Error("The time \"" + text + "\" is not hours and minutes (HH:mm)");
    }
    return *parsed;
}

}  // namespace

bool MainScreenState::changeJiraTask(std::string key) {
    // A press of the program's own control: whoever pressed it is back, and the time away
    // it ends is settled before anything is measured.
    checkClocks();
    settle(_away.userActed(clock().nowUtc(), clock().awakeTime()));
    switchTask(std::move(key), clock().nowUtc());
    return true;
}

void MainScreenState::hourlyTick() {
    checkClocks();
    // What came after the user may have left waits for his return, and its question.
    switchTask(_fields.jiraTaskName, _away.openSince().value_or(clock().nowUtc()));
}

void MainScreenState::switchTask(std::string key, base::Instant until) {
    base::consoleLine("Start change jira task");
    const std::int64_t seconds = elapsedSeconds(*_fields.taskStartedAt, until);
    base::consoleLine("Jira spent seconds: " + std::to_string(seconds));
    base::consoleLine("Ready to API");
    // The interval that ends belongs to the task that ran during it, not to the new one.
    bookInterval(_fields.jiraTaskName, *_fields.taskStartedAt, until);
    base::consoleLine("End to API");
    // Up to now, unless the user may be away since: then from there, so that the time
    // away is asked about whole, and counted as work if he comes back soon.
    setState([&] {
        const base::Instant now = clock().nowUtc();
        _fields.taskStartedAt = until < now ? std::max(*_fields.taskStartedAt, until) : now;
    });
    setState([&] { _fields.jiraTaskName = key; });
    refreshMinutes();
    setState([&] { _fields.isTracking = !key.empty(); });
    trackRunningInterval();
}

void MainScreenState::bookInterval(const std::string& issueKey, base::Instant from,
                                   base::Instant to) {
    httpAddWorklog(issueKey, elapsedSeconds(from, to), from, to).detach();
}

void MainScreenState::trackRunningInterval(std::optional<base::Instant> reachedAt) {
    if (_fields.jiraTaskName.empty()) {
        _services.bookings.track(std::nullopt);
        return;
    }
    booking::RunningInterval running;
    running.issueKey = _fields.jiraTaskName;
    running.startedAt = *_fields.taskStartedAt;
    running.reachedAt = std::max(running.startedAt, reachedAt.value_or(running.startedAt));
    _services.bookings.track(std::move(running));
}

void MainScreenState::bookRunningInterval(base::Instant until) {
    // The same booking as a switch would make, without a new interval after it.
    bookInterval(_fields.jiraTaskName, *_fields.taskStartedAt, until);
    _services.bookings.track(std::nullopt);
}

void MainScreenState::refreshMinutes() {
    setState([this] {
        _fields.minutesSinceSave = elapsedMinutes(*_fields.taskStartedAt, clock().nowUtc());
    });
}

base::Future<void> MainScreenState::minuteTick() {
    co_await base::bindTo(lifetime());
    checkClocks();
    // Today's time in Jira starts again at the local midnight, when nothing need be delivered.
    setState([this] { _fields.bookings = _services.bookings.summary(); });
    const base::Microseconds now = minuteOfDay(clock().localTime(clock().nowUtc()));
    const WorkDay day{timeOfDay(_fields.startAt), timeOfDay(_fields.endAt),
                      timeOfDay(_fields.dinnerStartAt), timeOfDay(_fields.dinnerEndAt)};
    const auto flagOf = [this](Reminder reminder) -> bool& {
        switch (reminder) {
            case Reminder::WorkStart:
                return _fields.workStartNotified;
            case Reminder::WorkEnd:
                return _fields.workEndNotified;
            case Reminder::DinnerStart:
                return _fields.dinnerStartNotified;
            case Reminder::DinnerEnd:
                break;
        }
        return _fields.dinnerEndNotified;
    };
    native::AlertDialog alerts(_services.channels);
    for (const Reminder reminder : kReminders) {
        // Read anew after every alert: the user may have started or stopped a task meanwhile.
        if (flagOf(reminder) || !reminderDue(reminder, _fields.isTracking, now, day)) {
            continue;
        }
        // Set before the alert opens, so that a later tick never shows it again.
        setState([&] { flagOf(reminder) = true; });
        co_await alerts.show(kAlertTitle, reminderMessage(reminder));
    }
    refreshMinutes();
}

}  // namespace kestro::app::tracker
