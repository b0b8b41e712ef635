// Time away from the computer while a task runs: what the system, the idle detector and
// the clocks say, the booking up to when the user left, and the question when he is back.
#include "app/away/away_texts.h"
#include "app/native/alert_dialog.h"
#include "app/tracker/elapsed.h"
#include "app/tracker/main_screen_state.h"
#include "app/tracker/work_day.h"
#include "base/console.h"

#include <algorithm>

namespace kestro::app::tracker {

void MainScreenState::watchTimeAway() {
    checkClocks();  // where the next look counts from
    _sessionSubscription = _services.session.onChanged().listen(
        [this](const away::SessionChange& change) { onSessionChanged(change); });
    _idleSubscription = _services.systemIdle.onIdleChanged().listen(
        [this](const system_idle::IdleChange& change) { onIdleChanged(change); });
    _services.session.start();
}

void MainScreenState::onSessionChanged(const away::SessionChange& change) {
    // A sleep the clocks saw comes before what the system says now; a wake-up explains
    // what the clocks would see.
    if (change.event != away::SessionEvent::Wake) {
        checkClocks();
    }
    const base::Microseconds awake = change.awake;
    const bool wasSleeping = _away.sleeping();
    const bool wasLocked = _away.isLocked();
    std::optional<away::TimeAway> ended;
    switch (change.event) {
        case away::SessionEvent::Sleep:
            ended = _away.sleepBegan(change.at, awake);
            break;
        case away::SessionEvent::Wake:
            ended = _away.woke(change.at, awake);
            break;
        case away::SessionEvent::Lock:
            ended = _away.locked(change.at);
            break;
        case away::SessionEvent::Unlock:
            ended = _away.unlocked(change.at);
            break;
    }
    if (_away.sleeping() != wasSleeping) {
        base::consoleLine(_away.sleeping() ? "The computer is going to sleep"
                                           : "The computer has woken up");
    }
    if (_away.isLocked() != wasLocked) {
        base::consoleLine(_away.isLocked() ? "The session is locked" : "The session is unlocked");
    }
    settle(ended);
    if (change.event == away::SessionEvent::Wake) {
        checkClocks();
    }
}

void MainScreenState::onIdleChanged(const system_idle::IdleChange& change) {
    checkClocks();
    settle(change.idle ? _away.idleBegan(change.lastInputAt) : _away.inputSeen(clock().nowUtc()));
}

void MainScreenState::checkClocks() {
    const base::Instant now = clock().nowUtc();
    const away::ClockCheck check = _away.checkClocks(now, clock().awakeTime());
    if (check.sleep) {
        base::consoleLine("The clocks say the computer slept from " +
                          away::hourAndMinute(clock().localTime(check.sleep->begin)) + " to " +
                          away::hourAndMinute(clock().localTime(check.sleep->end)));
    }
    if (check.setBack > base::Microseconds(0) && _fields.taskStartedAt) {
        // The interval keeps the length it had; its start moves with the clock.
        base::consoleLine(
            "The clock was set back by " +
            std::to_string(
                std::chrono::duration_cast<std::chrono::seconds>(check.setBack).count()) +
            " s; the running interval keeps its length");
        setState([&] { *_fields.taskStartedAt -= check.setBack; });
        // And so does its last checkpoint, or a crash now would book none of it.
        const auto& running = _services.bookings.running();
        trackRunningInterval(running ? std::optional(running->reachedAt - check.setBack)
                                     : std::nullopt);
    }
    settle(check.ended);
}

void MainScreenState::settle(std::optional<away::TimeAway> ended) {
    if (ended) {
        cameBack(*ended);
    }
    // Idle time under the threshold is work: only a time away holds the checkpoints.
    _services.bookings.holdCheckpoints(_away.awaySince(clock().nowUtc()));
}

std::string MainScreenState::describe(const away::TimeAway& away) const {
    return "Time away from " + away::hourAndMinute(clock().localTime(away.begin)) + " to " +
           away::hourAndMinute(clock().localTime(away.end)) + " (" +
           std::to_string(elapsedMinutes(away.begin, away.end)) + " min)";
}

void MainScreenState::cameBack(const away::TimeAway& away) {
    if (_fields.jiraTaskName.empty()) {
        base::consoleLine(describe(away) + " with no task running: nothing to ask");
        return;
    }
    // Up to when the user left, as a switch would book it; the same task goes on from
    // his return.
    const std::string key = _fields.jiraTaskName;
    bookInterval(key, *_fields.taskStartedAt, away.begin);
    setState([&] { _fields.taskStartedAt = std::max(*_fields.taskStartedAt, away.end); });
    refreshMinutes();
    trackRunningInterval();
    _questions.push_back({key, away});
    // A tracker that ends asks nothing: nobody would take its answer.
    if (!_ending) {
        askAboutTimeAway().detach();
    }
}

base::Future<void> MainScreenState::askAboutTimeAway() {
    co_await base::bindTo(lifetime());
    // One question at a time, in the order the times away ended.
    if (_asking) {
        co_return;
    }
    _asking = true;
    native::AlertDialog alerts(_services.channels);
    while (!_questions.empty()) {
        const Question question = _questions.front();
        const std::string what = describe(question.away) + " on " + question.issueKey;
        base::consoleLine(what + ": asking whether to book it");
        std::string text = away::question(
            clock().localTime(question.away.begin), clock().localTime(question.away.end),
            elapsedMinutes(question.away.begin, question.away.end), question.issueKey);
        std::vector<std::string> buttons{away::kCountAnswer, away::kSkipAnswer};
        std::optional<std::string> answer;
        std::string failure;
        try {
            answer = co_await alerts.ask(kAlertTitle, std::move(text), std::move(buttons));
        } catch (const std::exception& error) {
            failure = error.what();
        }
        _questions.pop_front();
        if (answer == away::kCountAnswer) {
            base::consoleLine(what + " is booked, as the user asked");
            bookInterval(question.issueKey, question.away.begin, question.away.end);
        } else if (answer == away::kSkipAnswer) {
            base::consoleLine(what + " is not booked, as the user asked");
        } else {
            base::consoleLine(what + " is not booked: the question got no answer" +
                              (failure.empty() ? std::string() : " (" + failure + ")"));
        }
    }
    _asking = false;
}

void MainScreenState::endTimeAway(base::Instant now) {
    if (const auto since = _away.awaySince(now); since && !_fields.jiraTaskName.empty()) {
        base::consoleLine("Time away since " + away::hourAndMinute(clock().localTime(*since)) +
                          " on " + _fields.jiraTaskName +
                          " is not booked: the tracker ended before the user was back");
    }
    for (const Question& question : _questions) {
        base::consoleLine(describe(question.away) + " on " + question.issueKey +
                          " is not booked: the tracker ended before the question was answered");
    }
    _questions.clear();
    _services.bookings.holdCheckpoints(std::nullopt);
}

}  // namespace kestro::app::tracker
