/*
 * Sums the current user's delivered bookings that started today, and trims the delivered record to
 * the last few local days and a count cap. Both judge a booking by the local day of its start, in
 * the clock's zone at that moment.
 */
#include "app/booking/delivered.h"

#include <algorithm>

namespace kestro::app::booking {

std::chrono::local_days localDayOf(base::Instant at, const base::Clock& clock) {
    return std::chrono::floor<std::chrono::days>(clock.localTime(at));
}

std::int64_t secondsStartedToday(const std::deque<DeliveredBooking>& delivered,
                                 const JiraUser& user, const base::Clock& clock) {
    // With an account known, only remote::sameJiraAccount decides and the token tag is ignored;
    // without one, only an equal, non-empty tag matches, so an empty tag matches nothing.
    const auto ours = [&user](const DeliveredBooking& booking) {
        if (user.account) {
            return remote::sameJiraAccount(booking.account, *user.account);
        }
        return !user.tokenTag.empty() && booking.tokenTag == user.tokenTag;
    };
    const std::chrono::local_days today = localDayOf(clock.nowUtc(), clock);
    std::int64_t seconds = 0;
    for (const DeliveredBooking& booking : delivered) {
        if (ours(booking) && localDayOf(booking.startedAt, clock) == today) {
            // A negative duration counts as 0 rather than taking time off the sum.
            seconds += std::max<std::int64_t>(booking.seconds, 0);
        }
    }
    return seconds;
}

void trimDelivered(std::deque<DeliveredBooking>& delivered, const base::Clock& clock) {
    // With kDeliveredDaysKept at 3, `first` is two days before today; anything that started
    // earlier goes.
    const std::chrono::local_days first =
        localDayOf(clock.nowUtc(), clock) - std::chrono::days(kDeliveredDaysKept - 1);
    std::erase_if(delivered, [&](const DeliveredBooking& booking) {
        return localDayOf(booking.startedAt, clock) < first;
    });
    // Then drops from the front, so only the last kDeliveredKept remain: 1,502 entries lose their
    // first 2.
    if (delivered.size() > kDeliveredKept) {
        delivered.erase(
            delivered.begin(),
            delivered.begin() + static_cast<std::ptrdiff_t>(delivered.size() - kDeliveredKept));
    }
}

}  // namespace kestro::app::booking
