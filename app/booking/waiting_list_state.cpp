/*
 * Keeps the waiting list's rows in step with the outbox. Rows are rebuilt from the pending
 * bookings at init, on every outbox change, and after a retry or remove that succeeded. The
 * subscription made in initState is cancelled in dispose.
 */
#include "app/booking/waiting_list_state.h"

#include "app/booking/booking_texts.h"

namespace kestro::app::booking {

WaitingListState::WaitingListState(AppServices services)
    : navigation::ScreenState(services.clock), _services(services) {}

void WaitingListState::initState() {
    setState([this] { rebuild(); });
    _changes = _services.bookings.onChanged().listen(
        [this](const OutboxSummary&) { setState([this] { rebuild(); }); });
}

void WaitingListState::dispose() {
    // Cancelled before the base state goes, so no later outbox change calls setState on a disposed
    // state.
    _changes.cancel();
    navigation::ScreenState::dispose();
}

void WaitingListState::retry(std::uint64_t id) {
    if (_services.bookings.retry(id)) {
        setState([this] { rebuild(); });
    }
}

void WaitingListState::remove(std::uint64_t id) {
    if (_services.bookings.remove(id)) {
        setState([this] { rebuild(); });
    }
}

void WaitingListState::rebuild() {
    // Rebuilt whole, in the order pending() gives.
    _rows.clear();
    for (const PendingBooking& booking : _services.bookings.pending()) {
        WaitingRow row;
        row.id = booking.id;
        row.title = booking.issueKey + " · " + intervalText(booking, clock()) + " · " +
                    minutesText(booking.seconds);
        row.reason = reasonText(booking, clock());
        row.needsUser = booking.needsUser;
        // Only a booking that waits for the user offers a retry.
        row.canRetry = booking.needsUser;
        row.canRemove = booking.removable;
        _rows.push_back(std::move(row));
    }
}

}  // namespace kestro::app::booking
