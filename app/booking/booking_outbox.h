#pragma once

#include <cstddef>
#include <list>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "app/booking/booking.h"
#include "app/booking/booking_rules.h"
#include "app/booking/outbox_file.h"
#include "app/remote/http_client.h"
#include "base/broadcast.h"
#include "base/clock.h"
#include "base/future.h"
#include "base/lifetime.h"

namespace kestro::app::booking {

// Every booking of the process goes through here, so that none is lost: it is written to
// the outbox file before it is sent, and leaves the file only when Jira has it. One at a
// time and in the order they were made, bookings are sent; one that never reached Jira is
// sent again after a growing pause or as soon as the network is known to be back; one
// that may have reached it is first looked for among the issue's worklogs; one that Jira
// refused waits for a new token. What an earlier run left goes first. One per process,
// owned by the entry point; trackers come and go above it.
class BookingOutbox {
public:
    BookingOutbox(base::Clock& clock, remote::HttpClient& http, std::string jiraBaseUrl,
                  OutboxFile file);
    ~BookingOutbox();

    BookingOutbox(const BookingOutbox&) = delete;
    BookingOutbox& operator=(const BookingOutbox&) = delete;

    // Takes over what an earlier run left in the file; once, before the first add.
    void open();
    // Writes the booking ahead and returns; it is sent once a token is known. The future
    // completes when its first request has come back, however that went: whatever
    // became of it, the outbox keeps it until Jira has it.
    base::Future<void> add(Booking booking);
    // The token bookings go out with, from the tracker's settings. The first one starts
    // the sending; a different one gives refused bookings another chance.
    void useToken(const std::string& token);
    // A server answered just now: what waits for the network goes at once.
    void tryNow();

    // Bookings not yet in Jira, refused ones included.
    std::size_t pendingCount() const { return _bookings.size(); }
    // The count after each change, later in the loop.
    base::Broadcast<std::size_t>& onPendingChanged() { return _pendingChanged; }

private:
    // Waiting for the network may end with the next report that gets through; waiting for
    // a Jira that failed (5xx, a list it cannot give) only with the next try.
    enum class Step { Done, Refused, WaitForNetwork, WaitForJira };

    // An issue that lists more pages of worklogs than this leaves its booking waiting,
    // rather than the outbox asking for ever.
    static constexpr int kMaxWorklogPages = 100;

    base::Future<void> drain();
    base::Future<Step> deliver(Booking& booking);
    base::Future<Step> send(Booking& booking);
    // Jira's answer whether it holds the booking, page by page of the issue's worklogs:
    // Done when it does, none when it does not, Wait or Refused when it cannot be told.
    base::Future<std::optional<Step>> lookUp(Booking& booking);
    void rememberWorklog(const std::string& issueKey, const std::string& id);
    void firstAttemptDone(const Booking& booking);
    void forgetAttempt(Booking& booking, bool firstAttempt);
    void store();
    void scheduleRetry(Step reason);

    base::Clock& _clock;
    remote::HttpClient& _http;
    const std::string _jiraBaseUrl;
    OutboxFile _file;
    std::list<Booking> _bookings;
    // Who waits for the first request of a booking of this run.
    std::map<const Booking*, base::Promise<void>> _firstAttempts;
    std::optional<std::string> _token;
    // Worklogs known to be bookings, by issue, so that none stands for two of them. The
    // bookings that may still be looked for carry those of their issue in the file.
    std::map<std::string, std::set<std::string>> _knownWorklogs;
    bool _draining = false;
    // A retry is due because Jira could not be reached: a report that gets through need
    // not wait for it.
    bool _waitingForNetwork = false;
    int _failures = 0;
    base::Timer _retry;
    base::Broadcast<std::size_t> _pendingChanged{_clock};
    base::Lifetime _lifetime;
};

}  // namespace kestro::app::booking
