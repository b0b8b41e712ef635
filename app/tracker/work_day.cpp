#include "app/tracker/work_day.h"

#include <QRegularExpression>
#include <QString>
#include <chrono>
#include <limits>

namespace kestro::app::tracker {

using namespace std::chrono_literals;

namespace {

// Digits of a run as a number of whole units, or nothing when it cannot be one.
std::optional<std::int64_t> runValue(QStringView run, std::int64_t unitMicroseconds) {
    if (run.isEmpty()) {
        return std::nullopt;
    }
    bool ok = false;
    const qlonglong value = run.toLongLong(&ok);
    if (!ok || value > std::numeric_limits<std::int64_t>::max() / unitMicroseconds / 2) {
        return std::nullopt;
    }
    return value * unitMicroseconds;
}

}  // namespace

std::optional<base::Microseconds> parseDateString(std::string_view text) {
    static const QRegularExpression timeOfDay(QStringLiteral("([0-9]*):([0-9]*)"));
    const QString input = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    const QRegularExpressionMatch match = timeOfDay.match(input);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const auto hours = runValue(match.capturedView(1), base::Microseconds(1h).count());
    const auto minutes = runValue(match.capturedView(2), base::Microseconds(1min).count());
    if (!hours || !minutes) {
        return std::nullopt;
    }
    return base::Microseconds(*hours + *minutes);
}

base::Microseconds minuteOfDay(base::LocalTime at) {
    const auto minute = std::chrono::floor<std::chrono::minutes>(at);
    return minute - std::chrono::floor<std::chrono::days>(minute);
}

bool reminderDue(Reminder reminder, bool tracking, base::Microseconds now, const WorkDay& day) {
    switch (reminder) {
        case Reminder::WorkStart:
            return !tracking && now > day.startAt;
        case Reminder::WorkEnd:
            return tracking && now > day.endAt;
        case Reminder::DinnerStart:
            return tracking && now > day.dinnerStartAt && now < day.dinnerEndAt;
        case Reminder::DinnerEnd:
            return !tracking && now > day.dinnerEndAt;
    }
    return false;
}

const char* reminderMessage(Reminder reminder) {
    switch (reminder) {
        case Reminder::WorkStart:
            return "Рабочий день начался. Пожалуйста, включите трекинг.";
        case Reminder::WorkEnd:
            return "Рабочий день закончился. Не забудьте выключить трекинг или закрыть "
                   "приложение, когда завершите работу.";
        case Reminder::DinnerStart:
            return "Обед начался, вы можете выключить трекинг.";
        case Reminder::DinnerEnd:
            return "Обед закончился. Пожалуйста, включите трекинг.";
    }
    return "";
}

}  // namespace kestro::app::tracker
