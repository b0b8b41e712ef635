#pragma once

#include <string>

#include "app/booking/booking_outbox.h"
#include "base/clock.h"

namespace kestro::app::booking {

// What the screens say of the bookings, in the user's words.

// "Ожидают отправки в Jira: 3" and "Не приняты Jira: 1", for the main screen.
std::string waitingLine(std::size_t count);
std::string needsUserLine(std::size_t count);
// "Сегодня в Jira: 5 ч 40 мин": the seconds summed, then floored to whole minutes ("0 мин",
// "45 мин", "1 ч").
std::string todayInJiraLine(std::int64_t seconds);
// Why nothing goes to Jira now, when bookings cannot be saved or another tracker keeps
// them; empty when neither.
std::string cannotSaveLine(const OutboxSummary& summary);
std::string keptElsewhereLine(const OutboxSummary& summary);

// "16.12.2026 10:15–11:15" in the user's zone now; the end's date too when it differs.
std::string intervalText(const PendingBooking& booking, const base::Clock& clock);
// "60 мин", rounded as the main screen rounds its minutes.
std::string minutesText(std::int64_t seconds);
// Why it waits, and what comes next.
std::string reasonText(const PendingBooking& booking, const base::Clock& clock);

}  // namespace kestro::app::booking
