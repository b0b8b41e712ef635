/*
 * Turns the outbox's state and each pending booking into the lines the screens show. A moment is
 * read through the clock's local time, floored to the minute and split into a calendar date and a
 * time of day; dates print as day.month.year with a padded day and month, and times as hh:mm.
 * reasonText picks a sentence by the booking's Why and, for states that try again, adds when the
 * next try falls; refusals pick their sentence by HTTP status. Nothing here keeps state, and each
 * call reads the clock afresh.
 */
#include "app/booking/booking_texts.h"

#include <QString>
#include <algorithm>
#include <chrono>

#include "app/tracker/elapsed.h"

namespace kestro::app::booking {

namespace {

// A local moment split in two: its calendar day, and the time since that day's midnight to the
// whole minute.
struct LocalParts {
    std::chrono::year_month_day date;
    std::chrono::hh_mm_ss<std::chrono::minutes> time;
};

// Floors to minutes before splitting, so seconds never show: local 10:32:59 on 16.12.2026 gives
// the date 2026-12-16 and the time 10:32.
LocalParts localParts(base::Instant at, const base::Clock& clock) {
    const auto local = std::chrono::floor<std::chrono::minutes>(clock.localTime(at));
    const auto day = std::chrono::floor<std::chrono::days>(local);
    return {std::chrono::year_month_day(day), std::chrono::hh_mm_ss(local - day)};
}

// Pads to a width of at least two with zeros: 5 gives "05", while 123 stays "123".
std::string twoDigits(long value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')).toStdString();
}

// Day and month padded, year as it is: 2026-12-16 gives "16.12.2026".
std::string dateText(const std::chrono::year_month_day& date) {
    return twoDigits(static_cast<unsigned>(date.day())) + "." +
           twoDigits(static_cast<unsigned>(date.month())) + "." +
           std::to_string(static_cast<int>(date.year()));
}

// 9 hours 5 minutes gives "09:05".
std::string timeText(const std::chrono::hh_mm_ss<std::chrono::minutes>& time) {
    return twoDigits(time.hours().count()) + ":" + twoDigits(time.minutes().count());
}

// "в 10:32", or "16.12.2026 в 10:32" on another day than today.
std::string whenText(base::Instant at, const base::Clock& clock) {
    const LocalParts then = localParts(at, clock);
    // Today is the local date of the clock's current instant, so a moment just before local
    // midnight shows with its date once midnight has passed.
    const LocalParts now = localParts(clock.nowUtc(), clock);
    return (then.date == now.date ? std::string() : dateText(then.date) + " ") + "в " +
           timeText(then.time);
}

// Empty when the booking has no next try; otherwise "; ", then `what`, then the when text. Only
// the Checking case passes its own `what`.
std::string nextTry(const PendingBooking& booking, const base::Clock& clock,
                    const char* what = "следующая попытка") {
    return booking.nextTry ? std::string("; ") + what + " " + whenText(*booking.nextTry, clock)
                           : std::string();
}

// Status 0 stands for no status and adds nothing; 503 adds " (статус 503)".
std::string statusText(int status) {
    return status == 0 ? std::string() : " (статус " + std::to_string(status) + ")";
}

// 400, 401, 403 and 404 each have their own sentence; any other status, 0 included, falls through
// to the general refusal sentence. The status is appended in every case.
std::string refusalText(int status) {
    switch (status) {
        case 400:
            return "Jira не приняла запись" + statusText(status);
        case 401:
            return "Jira не приняла токен" + statusText(status);
        case 403:
            return "нет прав записывать время в этой задаче" + statusText(status);
        case 404:
            return "задача не найдена в Jira" + statusText(status);
        default:
            break;
    }
    return "Jira отказалась её принять" + statusText(status);
}

}  // namespace

std::string waitingLine(std::size_t count) {
    return "Ожидают отправки в Jira: " + std::to_string(count);
}

std::string needsUserLine(std::size_t count) {
    return "Не приняты Jira: " + std::to_string(count);
}

// A negative sum counts as 0, and seconds are floored to whole minutes. Hours show only when there
// is at least one; minutes show when there are no hours or the remainder is not zero. 20400 s is
// 340 min, so "5 ч 40 мин"; 3600 s gives "1 ч"; 59 s gives "0 мин".
std::string todayInJiraLine(std::int64_t seconds) {
    const std::int64_t minutes = std::max<std::int64_t>(seconds, 0) / 60;
    const std::int64_t hours = minutes / 60;
    std::string text = "Сегодня в Jira: ";
    if (hours > 0) {
        text += std::to_string(hours) + " ч";
    }
    if (hours == 0 || minutes % 60 != 0) {
        text += (hours > 0 ? " " : "") + std::to_string(minutes % 60) + " мин";
    }
    return text;
}

// Empty when nothing failed. A full disk and a missing permission get fixed wording, the latter
// naming the folder; any other failure shows its own reason text.
std::string cannotSaveLine(const OutboxSummary& summary) {
    if (!summary.cannotSave) {
        return {};
    }
    std::string why;
    switch (summary.cannotSave->kind) {
        case files::WriteFailure::Kind::DiskFull:
            why = "на диске нет места";
            break;
        case files::WriteFailure::Kind::NoPermission:
            why = "нет прав на запись в папку " + summary.folder;
            break;
        case files::WriteFailure::Kind::Other:
            why = summary.cannotSave->reason.toStdString();
            break;
    }
    return "Записи о работе не удаётся сохранить: " + why +
           ". Пока они не сохранятся, в Jira ничего не отправляется.";
}

std::string keptElsewhereLine(const OutboxSummary& summary) {
    if (!summary.keptElsewhere) {
        return {};
    }
    std::string who;
    // The outer optional says another tracker keeps the folder; the inner holder may still be
    // empty, and then the line names no process. The host is left out when it is empty.
    if (const auto& holder = *summary.keptElsewhere) {
        who = " (процесс " + std::to_string(holder->pid) +
              (holder->host.empty() ? std::string() : ", компьютер " + holder->host) + ")";
    }
    return "Записи о работе из папки " + summary.folder + " ведёт другой запущенный трекер" + who +
           ": этот их не сохраняет и не отправляет в Jira.";
}

// Both ends are read in local time, and the end gets its own date only when that date differs:
// 23:30 on 16.12 to 00:30 the next day gives "16.12.2026 23:30–17.12.2026 00:30".
std::string intervalText(const PendingBooking& booking, const base::Clock& clock) {
    const LocalParts start = localParts(booking.intervalStart, clock);
    const LocalParts end = localParts(booking.intervalEnd, clock);
    return dateText(start.date) + " " + timeText(start.time) + "–" +
           (end.date == start.date ? std::string() : dateText(end.date) + " ") + timeText(end.time);
}

std::string minutesText(std::int64_t seconds) {
    // Builds an interval from a zero instant to zero plus the seconds and lets
    // tracker::elapsedMinutes count it, so the rounding matches the main screen's rounding by
    // construction.
    const base::Instant zero{};
    return std::to_string(tracker::elapsedMinutes(zero, zero + std::chrono::seconds(seconds))) +
           " мин";
}

std::string reasonText(const PendingBooking& booking, const base::Clock& clock) {
    using Why = PendingBooking::Why;
    // One sentence for each Why. Checking, Network, Jira and Paused append the next try; Refused
    // defers to refusalText; ListRefused and Failing append the status.
    switch (booking.why) {
        case Why::Queued:
            return "ждёт, пока уйдёт предыдущая запись по этой задаче";
        case Why::Sending:
            return "отправляется";
        case Why::Checking:
            return "Jira могла её получить, но не ответила; проверяем, есть ли она уже в Jira" +
                   nextTry(booking, clock, "следующая проверка");
        case Why::Network:
            return "нет связи с Jira" + nextTry(booking, clock);
        case Why::Jira:
            // Status 0 gives the no-answer sentence; any other status gives the error sentence
            // with the status.
            return (booking.status == 0 ? std::string("Jira не ответила")
                                        : "Jira ответила ошибкой" + statusText(booking.status)) +
                   nextTry(booking, clock);
        case Why::Paused:
            return "Jira просит подождать" + nextTry(booking, clock);
        case Why::SignIn:
            return "ждёт, пока Jira подтвердит токен";
        case Why::OtherAccount:
            return "сделана под другим аккаунтом Jira (" + booking.account.description() +
                   "); уйдёт, когда снова будет сохранён его токен";
        case Why::NotOnDisk:
            return "не сохранена на диск; уйдёт в Jira, когда сохранится";
        case Why::KeptElsewhere:
            return "записи этой папки ведёт другой трекер";
        case Why::Refused:
            return refusalText(booking.status);
        case Why::ListRefused:
            return "Jira могла её получить, но не даёт посмотреть записи о работе этой задачи" +
                   statusText(booking.status) + "; перед отправкой снова она будет проверена";
        case Why::Failing:
            return "Jira больше суток отвечает ошибкой" + statusText(booking.status) +
                   "; сама больше не отправляется, а перед отправкой снова будет проверена";
        case Why::CannotTell:
            return "не удаётся проверить, есть ли она уже в Jira; посмотрите задачу в Jira, "
                   "прежде чем отправлять снова";
        case Why::NoAccount:
            return "неизвестно, под каким аккаунтом Jira она сделана";
    }
    // Reached only by a value the switch does not name, which gives an empty text.
    return {};
}

}  // namespace kestro::app::booking
