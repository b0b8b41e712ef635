#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "app/remote/jira_protocol.h"
#include "base/clock.h"

namespace kestro::app::booking {

// A booking Jira has taken, as the outbox remembers it for "Сегодня в Jira" once the
// booking itself has left the file.
struct DeliveredBooking {
    std::string issueKey;
    remote::JiraAccount account;
    // The token it went under (tokenTag), so that before this run's sign-in has named the
    // account the same token's bookings count.
    std::string tokenTag;
    // As Jira was given it, with the user's offset then; `startedAt` is the same instant.
    std::string started;
    base::Instant startedAt;
    std::int64_t seconds = 0;
    base::Instant deliveredAt;

    bool operator==(const DeliveredBooking&) const = default;
};

// Only today's bookings count, but a clock or a zone that moves back (a flight west, a
// clock set wrong and right again) makes earlier days today again: two days before today
// are kept too.
inline constexpr int kDeliveredDaysKept = 3;
// Bookings are a minute at least and one follows another, so no day holds more than 1,500
// (the 25 hours of the day the clocks go back): this many keep today's sum whole however
// often the user switches, and the file at about 400 KB. The oldest deliveries go first.
inline constexpr std::size_t kDeliveredKept = 1500;

// Whose bookings are this user's: those of the current token's account once Jira has named
// it, before that those made under the same token (its tag); none without a token.
struct JiraUser {
    std::optional<remote::JiraAccount> account;
    std::string tokenTag;
};

// The local day of a moment, in the clock's zone as it was then.
std::chrono::local_days localDayOf(base::Instant at, const base::Clock& clock);

// The seconds of the user's delivered bookings that started on today's local day, summed.
std::int64_t secondsStartedToday(const std::deque<DeliveredBooking>& delivered,
                                 const JiraUser& user, const base::Clock& clock);

// Drops what started before the last kDeliveredDaysKept local days, then the oldest
// deliveries beyond kDeliveredKept.
void trimDelivered(std::deque<DeliveredBooking>& delivered, const base::Clock& clock);

}  // namespace kestro::app::booking
