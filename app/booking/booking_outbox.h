#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/booking/booking.h"
#include "app/booking/booking_rules.h"
#include "app/booking/delivered.h"
#include "app/booking/outbox_file.h"
#include "app/booking/outbox_lock.h"
#include "app/remote/http_client.h"
#include "base/broadcast.h"
#include "base/clock.h"
#include "base/future.h"
#include "base/lifetime.h"

namespace kestro::app::booking {

// What the main screen shows of the outbox.
struct OutboxSummary {
    // Bookings that go to Jira by themselves.
    std::size_t waiting = 0;
    // Bookings Jira refused, or that were given up: the user decides.
    std::size_t needsUser = 0;
    // Why bookings cannot be put on disk now; none while they can.
    std::optional<files::WriteFailure> cannotSave;
    // Another tracker keeps this folder's bookings (who, if its lock says); none while this
    // one does.
    std::optional<std::optional<OutboxLock::Holder>> keptElsewhere;
    // The folder of the outbox file.
    std::string folder;
    // The seconds of this user's bookings that Jira has taken and that started today, in
    // the local zone (not those that still wait).
    std::int64_t secondsInJiraToday = 0;

    bool operator==(const OutboxSummary&) const = default;
};

// One booking as the list of waiting bookings shows it.
struct PendingBooking {
    // Why it has not reached Jira yet.
    enum class Why {
        Queued,         // an earlier booking of its issue goes first
        Sending,        // on its way now
        Checking,       // Jira may have it: it is looked for before it goes again
        Network,        // Jira could not be reached
        Jira,           // Jira answered with an error
        Paused,         // Jira asked to wait (Retry-After)
        SignIn,         // the token's account is not known yet
        OtherAccount,   // made under another account than the current token's
        NotOnDisk,      // it cannot be saved: nothing is sent until it is
        KeptElsewhere,  // another tracker keeps this folder's bookings
        Refused,        // Jira refused it
        ListRefused,    // Jira refused to list the issue's worklogs, where it may be
        Failing,        // Jira failed for a day
        CannotTell,     // whether Jira has it cannot be found out
        NoAccount,      // nobody knows whose it is
    };

    std::uint64_t id = 0;
    std::string issueKey;
    base::Instant intervalStart;
    base::Instant intervalEnd;
    std::int64_t seconds = 0;
    Why why = Why::Queued;
    // Jira's last answer for it; 0 when none came.
    int status = 0;
    // When it is tried next, where that is known.
    std::optional<base::Instant> nextTry;
    remote::JiraAccount account;
    // Only the user moves it on: "Отправить снова" and "Удалить" are offered.
    bool needsUser = false;
    // "Удалить" is offered (also for another account's bookings, which wait for its token).
    bool removable = false;
};

// Every booking of the process goes through here, so that none is lost and none goes
// twice: it is written to the outbox file before it is sent, and leaves the file only when
// Jira has it. Bookings belong to the Jira account they were made under and go out only
// under a token of it. The bookings of one issue go in their order, each issue on its
// own, so that one that waits holds back nothing else. One that never reached Jira goes
// again after a growing pause, or sooner once the network is known to be back; one that
// may have reached it is looked for among the issue's worklogs, twice and minutes apart,
// before it goes again; one that Jira refused, or that cannot be told after a day, waits
// for the user. The interval of the running task is kept in the same file, so that a
// crash loses at most a minute of it. One per process, owned by the entry point; trackers
// come and go above it.
class BookingOutbox {
public:
    BookingOutbox(base::Clock& clock, remote::HttpClient& http, std::string jiraBaseUrl,
                  OutboxFile file);
    ~BookingOutbox();

    BookingOutbox(const BookingOutbox&) = delete;
    BookingOutbox& operator=(const BookingOutbox&) = delete;

    // Takes the folder's lock, then what an earlier run left in the file: its bookings,
    // and the interval a crash left running, booked up to its last checkpoint. Once,
    // before the first add.
    void open();
    // Writes the booking ahead and returns; it goes once its account's token is known.
    // The future completes when its first request has come back, however that went:
    // whatever became of it, the outbox keeps it until Jira has it. A booking that ends
    // the running interval takes the interval off the file in the same write.
    base::Future<void> add(Booking booking);
    // The interval of the task that runs now (none: no task runs), kept on disk with a
    // checkpoint every minute.
    void track(std::optional<RunningInterval> interval);
    // Records on disk that the running interval has run until now (the session is about
    // to end), or until the hold.
    void checkpoint();
    // The user may have been away since then: no checkpoint goes past it, so that a crash
    // books none of that time (none: the checkpoints follow the clock again).
    void holdCheckpoints(std::optional<base::Instant> at);
    // The program ends: what comes now is still written ahead, but nothing more is sent. A
    // request cut off by the end would leave the next run to look for it in Jira first,
    // minutes before it could send it; one never started goes at once.
    void close();

    // The token bookings go out with, from the tracker's settings. Until its account is
    // known (signedIn), nothing goes; a different token gives refused bookings another
    // chance.
    void useToken(const std::string& token);
    // Jira named the token's account: the bookings of that account go, and those made
    // under the token before its account was known become that account's.
    void signedIn(const std::string& token, const remote::JiraAccount& account);
    // A server answered just now: what waits for the network goes at once, at most once a
    // minute.
    void tryNow();

    // The user's decisions on a booking that waits for him: send it again (he has made
    // sure Jira does not have it), or drop it. False when there is no such booking or it
    // is on its way.
    bool retry(std::uint64_t id);
    bool remove(std::uint64_t id);

    OutboxSummary summary() const;
    std::vector<PendingBooking> pending() const;
    // Every booking not yet in Jira, whatever it waits for.
    std::size_t pendingCount() const { return _entries.size(); }
    const std::optional<RunningInterval>& running() const { return _running; }
    // The summary after each change, later in the loop.
    base::Broadcast<OutboxSummary>& onChanged() { return _changed; }

private:
    struct Entry {
        std::uint64_t id = 0;
        Booking booking;
        bool inFlight = false;
        // What is on its way is a look among the issue's worklogs, not the booking.
        bool lookingUp = false;
        // Not before then, whatever asks.
        base::Instant notBefore{};
        // Failures in a row, for the pause before the next try.
        int failures = 0;
        // Its last try could not reach Jira: a report that gets through may hurry it.
        bool waitingForNetwork = false;
        // Its stamp on disk is of a request that is known not to have reached Jira: the
        // next one goes without a look and without writing the file again, and a later
        // run that finds the stamp looks first, which is never wrong.
        bool stampStale = false;
        // Made in this run, before any token was known: the first token is the one.
        bool beforeAnyToken = false;
    };

    // An issue that lists more pages of worklogs than this cannot be told.
    static constexpr int kMaxWorklogPages = 100;
    static constexpr base::Microseconds kCheckpointPeriod = std::chrono::minutes(1);
    // How often a tracker that another one keeps out of the folder asks again.
    static constexpr base::Microseconds kLockRetryPeriod = std::chrono::minutes(1);

    // Where the account of a new booking or interval comes from: the current token's,
    // or the token it is made under until that one is named.
    void attribute(remote::JiraAccount& account, std::string& tag, bool& beforeAnyToken) const;
    void adopt(Booking booking, bool fromEarlierRun);
    // Bookings made under a token before its account was known get the account of the
    // current token when it is theirs, and wait for the user when it is not.
    void attributeWaiting();
    // What an earlier run left in the file goes before what this run holds.
    void readEarlierRun();
    void recover(const RunningInterval& interval);

    bool sendable(const Entry& entry) const;
    void schedule();
    void scheduleSoon();
    base::Future<void> deliver(std::uint64_t id);
    // Both under the token the delivery began with: one saved meanwhile may be another
    // person's, and what it brings is for the next delivery to decide.
    base::Future<void> send(Entry& entry, std::string token);
    // Jira's answer whether it holds the booking, page by page of the issue's worklogs.
    base::Future<void> lookUp(Entry& entry, std::string token);
    // Takes the folder's bookings over once the tracker that kept them has ended.
    void takeOverWhenFree();
    void jiraFailed(Entry& entry, int status, const std::string& retryAfter,
                    const std::string& what);
    void networkFailed(Entry& entry);
    void erase(Entry& entry);
    Entry* find(std::uint64_t id);
    void rememberWorklog(const std::string& issueKey, const std::string& id);
    // Jira has it, given under `token`: it leaves the file, and the record of what Jira
    // took keeps it, in the same write.
    void delivered(Entry& entry, const std::string& token);
    void firstAttemptDone(const Entry& entry);
    bool store();
    void notify();

    base::Clock& _clock;
    remote::HttpClient& _http;
    const std::string _jiraBaseUrl;
    OutboxFile _file;
    OutboxLock _lock;
    std::list<Entry> _entries;
    std::uint64_t _nextId = 1;
    std::optional<RunningInterval> _running;
    std::optional<base::Instant> _checkpointHold;
    // What Jira took of the last few days, oldest delivery first.
    std::deque<DeliveredBooking> _delivered;
    // Who waits for the first request of a booking of this run.
    std::map<std::uint64_t, base::Promise<void>> _firstAttempts;
    std::optional<std::string> _token;
    // The current token's account, once Jira has named it.
    std::optional<remote::JiraAccount> _account;
    // Worklogs known to be bookings, by issue, so that none stands for two of them. The
    // bookings that may still be looked for carry those of their issue in the file.
    std::map<std::string, std::set<std::string>> _knownWorklogs;
    // Jira asked to be left alone until then.
    base::Instant _jiraPausedUntil{};
    std::optional<base::Instant> _lastHurry;
    // Why the file cannot be written now; nothing is sent until it can.
    std::optional<files::WriteFailure> _cannotSave;
    int _saveFailures = 0;
    // Another tracker keeps this folder's bookings: nothing is written or sent here.
    std::optional<std::optional<OutboxLock::Holder>> _keptElsewhere;
    bool _scheduleSoon = false;
    bool _closed = false;
    base::Timer _wake;
    base::Timer _saveRetry;
    base::Timer _checkpointTimer;
    base::Timer _lockRetry;
    base::Broadcast<OutboxSummary> _changed{_clock};
    base::Lifetime _lifetime;
};

}  // namespace kestro::app::booking
