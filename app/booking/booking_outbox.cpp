/*
 * Keeps each booking of worked time until Jira holds it as a worklog, and writes the bookings, the
 * running interval and the delivered records through OutboxFile under a folder lock, so that a
 * crash or a second tracker neither loses nor doubles one. add, track, useToken and signedIn bring
 * in bookings, the running interval, the token and its account; each change is stored, then notify
 * publishes a summary and schedule starts what is due. schedule lets one booking per issue go at a
 * time; deliver marks it in flight and either sends it or, when an earlier request may have
 * reached Jira, first looks for it among the issue's worklogs. Failures set a per-booking
 * back-off, a pause shared by all bookings or a hold that waits for the user, and delivered
 * bookings leave a record from which summary sums today's seconds. open takes the lock and reads
 * the earlier run; while another tracker holds the lock, nothing is saved or sent and a timer
 * tries the lock again.
 */
#include "app/booking/booking_outbox.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "app/json/parse_json.h"
#include "app/remote/jira_protocol.h"
#include "app/tracker/elapsed.h"
#include "base/console.h"
#include "base/retry_delay.h"

namespace kestro::app::booking {

namespace {

// Rethrows the stored failure only to read its message; anything not derived from std::exception
// gets a fixed text instead of escaping.
std::string reasonOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an unknown failure";
    }
}

// The reply's outcome, and for the console what it was.
struct Answer {
    Outcome outcome;
    // Empty when the request failed without a reply.
    std::optional<remote::HttpResponse> response;
    std::string what;
};

// What a request came to, from its reply or its failure. The callers await the reply
// themselves: a coroutine of its own for that, awaiting inside a try block, is what
// clang 14 cannot compile with the fuzzing build's sanitizers ("Cannot represent a
// difference across sections").
Answer answerOf(std::optional<remote::HttpResponse> response, const std::exception_ptr& failure) {
    // A failure wins over any reply: the response is read only when nothing was caught, since the
    // callers fill it only on success.
    if (failure) {
        return {outcomeOfFailure(failure), std::nullopt, reasonOf(failure)};
    }
    const int status = response->status;
    // The reply moves into the answer so that the callers can still read its body, status and
    // Retry-After.
    return {outcomeOfStatus(status), std::move(response), "status " + std::to_string(status)};
}

std::string secondsText(base::Microseconds delay) {
    // duration_cast truncates toward zero; e.g. a delay of 1.9 s reads "1 s".
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(delay).count()) + " s";
}

std::string folderOf(const QString& path) {
    // The folder holding the file, with the platform's separators, for console lines and the
    // summary.
    return QDir::toNativeSeparators(QFileInfo(path).absolutePath()).toStdString();
}

}  // namespace

// Only sets up: the lock is made for the file's path here but taken only in open.
BookingOutbox::BookingOutbox(base::Clock& clock, remote::HttpClient& http, std::string jiraBaseUrl,
                             OutboxFile file)
    : _clock(clock),
      _http(http),
      _jiraBaseUrl(std::move(jiraBaseUrl)),
      _file(std::move(file)),
      _lock(_file.path()) {}

// When another tracker kept the folder, this run's bookings were never written, so whatever is
// still in memory is reported lost; otherwise only a save failure still pending is.
BookingOutbox::~BookingOutbox() {
    // Last, after the screens, which book what runs as they go.
    if (_keptElsewhere && !_entries.empty()) {
        base::consoleLine(std::to_string(_entries.size()) +
                          " booking(s) of this run are lost: another tracker kept this "
                          "folder's bookings until the end");
    } else if (_cannotSave) {
        base::consoleLine("The bookings could not be saved before the end (" +
                          _cannotSave->reason.toStdString() +
                          "): what changed since they last could is lost");
    }
    // Whoever waits for a first request learns that it is over for this run; the bookings
    // themselves are on disk for the next one.
    for (const auto& [id, waiter] : _firstAttempts) {
        // Resolved, not failed: each add future ends normally, and the waiters left here are those
        // whose first request never finished.
        waiter.resolve();
    }
}

// Takes the folder lock and, unless another tracker holds it, reads what an earlier run left; in
// each of the three cases listeners get a first summary.
void BookingOutbox::open() {
    const std::string folder = folderOf(_file.path());
    switch (_lock.take()) {
        case OutboxLock::State::Held:
            break;
        // A lock that cannot be made is not taken for another tracker: the bookings are read,
        // saved and sent as when the lock is held.
        case OutboxLock::State::Unusable:
            base::consoleLine("Cannot make sure that no other tracker keeps the bookings in " +
                              folder + " (" + _lock.problem() + "); keeping them all the same");
            break;
        case OutboxLock::State::TakenBy:
            // Remembering the holder is what makes store and schedule do nothing; the periodic
            // timer tries the lock until takeOverWhenFree wins it.
            _keptElsewhere = _lock.holder();
            base::consoleLine("The bookings in " + folder +
                              " are kept by another Kestro Time Tracker (" + _lock.problem() +
                              "): this one neither saves nor sends any while that one runs");
            _lockRetry = _clock.startTimer(kLockRetryPeriod, base::TimerMode::Periodic,
                                           [this] { takeOverWhenFree(); });
            notify();
            return;
    }
    readEarlierRun();
    notify();
}

// Called by the retry timer; each call that cannot take the lock leaves everything as it was.
void BookingOutbox::takeOverWhenFree() {
    if (_lock.take() != OutboxLock::State::Held) {
        return;
    }
    _lockRetry.cancel();
    _keptElsewhere.reset();
    base::consoleLine("The tracker that kept the bookings in " + folderOf(_file.path()) +
                      " has ended: this one keeps them now, with the " +
                      std::to_string(_entries.size()) + " it holds");
    // readEarlierRun puts the file's bookings ahead of those this run kept in memory while the
    // other tracker held the folder.
    readEarlierRun();
    // The earlier run's bookings meet this run's sign-in, which came before them.
    attributeWaiting();
    // What this run holds goes to disk after what the file held.
    store();
    notify();
    // Last, after the store: schedule sends nothing if that store failed and left the outbox
    // unable to save.
    schedule();
}

// Replaces the delivered records with the file's, trimmed, and rebuilds the queue: the file's
// bookings, then the file's unfinished running interval as a booking, then what this run already
// held. The file is rewritten only when adopting changed something an earlier version left (a
// missing start, a new hold) or an interval was recovered; that write stores this run's running
// interval in place of the file's.
void BookingOutbox::readEarlierRun() {
    OutboxContents contents = _file.read();
    _delivered = std::move(contents.delivered);
    trimDelivered(_delivered, _clock);
    // Moved aside so that adopt, which appends, places the file's bookings first; clear leaves the
    // moved-from list in a known empty state.
    std::list<Entry> held = std::move(_entries);
    _entries.clear();
    const std::size_t earlier = contents.bookings.size();
    bool changed = false;
    for (Booking& booking : contents.bookings) {
        // What an earlier version left is brought up to date once, on disk too.
        const Hold before = booking.hold;
        // Checked before adopt, which fills in an empty start.
        changed = changed || booking.started.empty();
        adopt(std::move(booking), true);
        changed = changed || _entries.back().booking.hold != before;
    }
    if (contents.running) {
        recover(*contents.running);
        changed = true;
    }
    // An earlier run's bookings go before this run's.
    _entries.splice(_entries.end(), held);
    if (changed) {
        store();
    }
    if (earlier > 0) {
        base::consoleLine(std::to_string(earlier) +
                          " booking(s) of an earlier run wait to be sent to Jira");
    }
}

// Gives the booking a fresh id and brings it up to date before it joins the end of the queue: a
// missing start is made from the interval's start with the local offset then, and a booking from
// an earlier run may get a hold. Its known other worklogs join the issue's set, which look-ups
// pass over.
void BookingOutbox::adopt(Booking booking, bool fromEarlierRun) {
    Entry entry;
    entry.id = _nextId++;
    if (booking.started.empty()) {
        if (fromEarlierRun && booking.unsettledSince && booking.hold == Hold::None) {
            // An earlier version sent it without its start: Jira dated it when it came, and
            // nothing tells it apart from another of the same length.
            booking.hold = Hold::CannotTell;
        }
        booking.started =
            remote::jiraTime(booking.intervalStart, _clock.localZone(booking.intervalStart).offset);
    }
    // An earlier run's booking with neither account nor token tag can never be matched by a
    // sign-in, so it waits for the user.
    if (fromEarlierRun && !booking.account.known() && booking.tokenTag.empty() &&
        booking.hold == Hold::None) {
        booking.hold = Hold::NoAccount;
    }
    if (fromEarlierRun && booking.unsettledSince) {
        // Its request may have gone out a moment ago, the stamp being that of an earlier
        // one that never reached Jira: a slow Jira gets its time from now.
        entry.notBefore = _clock.nowUtc() + kCommitWait;
    }
    // operator[] makes the issue's set when it is absent, so every adopted booking's issue has
    // one.
    _knownWorklogs[booking.issueKey].insert(booking.otherWorklogs.begin(),
                                            booking.otherWorklogs.end());
    entry.booking = std::move(booking);
    _entries.push_back(std::move(entry));
}

// Turns the interval that an ended run left running into a booking up to its last checkpoint; when
// bookingOfInterval gives none, the span is only reported on the console as too short.
void BookingOutbox::recover(const RunningInterval& interval) {
    std::optional<Booking> booking = bookingOfInterval(interval);
    if (!booking) {
        base::consoleLine(
            "The tracker ended while " + interval.issueKey + " was running; the " +
            std::to_string(tracker::elapsedSeconds(interval.startedAt, interval.reachedAt)) +
            " s up to its last checkpoint are too short to be booked");
        return;
    }
    base::consoleLine("The tracker ended while " + interval.issueKey +
                      " was running; its time up to the last checkpoint is booked");
    base::consoleLine("Booking kept until Jira has it: " + booking->description());
    adopt(std::move(*booking), true);
}

// Fills in whom a new booking or interval belongs to, by what is known: the signed-in account,
// else the current token's tag, else a flag that it came before any token, which useToken later
// turns into that token's tag. A known account is left as it is.
void BookingOutbox::attribute(remote::JiraAccount& account, std::string& tag,
                              bool& beforeAnyToken) const {
    if (account.known()) {
        return;
    }
    if (_account) {
        account = *_account;
    } else if (_token) {
        tag = tokenTag(*_token);
    } else {
        beforeAnyToken = true;
    }
}

// Refuses a key that worklogPath rejects, then attributes the booking and queues it behind
// everything held. The future fails only for such a key; otherwise it resolves when the first
// request is answered or the booking leaves the queue, or at once when another tracker keeps the
// folder.
base::Future<void> BookingOutbox::add(Booking booking) {
    // A key that cannot name an issue would never be taken: it is refused here, not kept.
    try {
        (void)remote::worklogPath(booking.issueKey);
    } catch (...) {
        return base::Future<void>::failed(std::current_exception());
    }
    base::consoleLine((_keptElsewhere
                           ? "Booking kept in memory only, while another tracker keeps this "
                             "folder's bookings: "
                           : "Booking kept until Jira has it: ") +
                      booking.description());
    bool beforeAnyToken = false;
    attribute(booking.account, booking.tokenTag, beforeAnyToken);
    // The interval it ends leaves the file in the same write that brings the booking in.
    if (_running && _running->issueKey == booking.issueKey &&
        _running->startedAt == booking.intervalStart) {
        _running.reset();
        _checkpointTimer.cancel();
    }
    adopt(std::move(booking), false);
    Entry& entry = _entries.back();
    entry.beforeAnyToken = beforeAnyToken;
    base::Promise<void> firstAttempt;
    // Nothing is stored or sent while another tracker keeps the folder, so no request would ever
    // release this waiter.
    if (_keptElsewhere) {
        firstAttempt.resolve();
    } else {
        _firstAttempts.emplace(entry.id, firstAttempt);
        store();
    }
    notify();
    schedule();
    return firstAttempt.future();
}

// Records the running interval, or with nothing its end, attributing and completing it first; an
// unchanged interval is not written again, and a new one restarts the periodic checkpoint timer.
void BookingOutbox::track(std::optional<RunningInterval> interval) {
    if (interval) {
        bool beforeAnyToken = false;
        attribute(interval->account, interval->tokenTag, beforeAnyToken);
        if (interval->started.empty()) {
            interval->started =
                remote::jiraTime(interval->startedAt, _clock.localZone(interval->startedAt).offset);
        }
        // A reach before the start is raised to the start, so the span a later run recovers is
        // never negative.
        interval->reachedAt = std::max(interval->reachedAt, interval->startedAt);
    }
    // Compared after the fill-ins above, so the same interval given again without account or start
    // causes no write.
    if (_running == interval) {
        return;
    }
    _running = std::move(interval);
    store();
    if (_running) {
        _checkpointTimer = _clock.startTimer(kCheckpointPeriod, base::TimerMode::Periodic,
                                             [this] { checkpoint(); });
    } else {
        _checkpointTimer.cancel();
    }
}

// Moves the reach forward to now, never past the held instant and never backwards; e.g. started
// 10:00, held at 10:05, now 10:20 gives 10:05, and a reach already past 10:05 stays.
void BookingOutbox::checkpoint() {
    if (_running) {
        const base::Instant now = _clock.nowUtc();
        _running->reachedAt =
            std::max(_running->reachedAt, _checkpointHold ? std::min(now, *_checkpointHold) : now);
        store();
    }
}

// Sets, or with nullopt lifts, the cap that checkpoint applies; the same value again writes
// nothing.
void BookingOutbox::holdCheckpoints(std::optional<base::Instant> at) {
    if (_checkpointHold == at) {
        return;
    }
    _checkpointHold = at;
    // A checkpoint made before the idle time was known may already be past its start.
    if (_running && at && _running->reachedAt > *at) {
        // Pulled back to the cap but not before the start; e.g. started 10:00, reached 10:20 and
        // capped at 10:05 gives 10:05, while a cap of 9:50 gives 10:00.
        _running->reachedAt = std::max(_running->startedAt, *at);
        store();
    }
}

// Stops the wake and lock-retry timers and makes schedule start nothing more; deliveries already
// started are left to finish.
void BookingOutbox::close() {
    _closed = true;
    _wake.cancel();
    _lockRetry.cancel();
}

// The same token again only prompts a schedule. A new one forgets the account until signedIn names
// it, gives the bookings made before any token this token's tag, and, when it replaces an earlier
// token, releases bookings held for a refusal so that they go at once.
void BookingOutbox::useToken(const std::string& token) {
    if (_token == token) {
        schedule();
        return;
    }
    const bool replaced = _token.has_value();
    _token = token;
    // Whose it is, Jira says at the sign-in.
    _account.reset();
    const std::string tag = tokenTag(token);
    int refused = 0;
    for (Entry& entry : _entries) {
        if (entry.beforeAnyToken) {
            entry.booking.tokenTag = tag;
            entry.beforeAnyToken = false;
        }
        // Only on replacement: the first token of a run leaves refusals recorded by an earlier run
        // in place.
        if (replaced &&
            (entry.booking.hold == Hold::Refused || entry.booking.hold == Hold::ListRefused)) {
            entry.booking.hold = Hold::None;
            entry.notBefore = {};
            ++refused;
        }
    }
    // An unattributed running interval takes the tag too, so its recovered booking can still get
    // its account from that token's sign-in.
    if (_running && !_running->account.known() && _running->tokenTag.empty()) {
        _running->tokenTag = tag;
    }
    if (refused > 0) {
        base::consoleLine("A new Jira token: " + std::to_string(refused) +
                          " refused booking(s) are tried again");
    }
    store();
    notify();
    schedule();
}

// Ignored unless it is for the current token and names an account, so a late sign-in of a replaced
// token attributes nothing; otherwise bookings and the running interval tagged with this token
// become the account's, and sending may start.
void BookingOutbox::signedIn(const std::string& token, const remote::JiraAccount& account) {
    if (_token != token || !account.known()) {
        return;
    }
    _account = account;
    attributeWaiting();
    if (_running && !_running->account.known() && _running->tokenTag == tokenTag(token)) {
        _running->account = account;
        _running->tokenTag.clear();
    }
    store();
    notify();
    schedule();
}

// Needs both a token and its account. Bookings tagged with the current token take the account and
// lose a NoAccount hold; those tagged with another token are held but keep their tag, so that
// token's sign-in can still claim them; untagged ones are skipped.
void BookingOutbox::attributeWaiting() {
    if (!_token || !_account) {
        return;
    }
    const std::string tag = tokenTag(*_token);
    int nobodys = 0;
    for (Entry& entry : _entries) {
        Booking& booking = entry.booking;
        if (booking.account.known() || booking.tokenTag.empty()) {
            continue;
        }
        if (booking.tokenTag == tag) {
            booking.account = *_account;
            booking.tokenTag.clear();
            if (booking.hold == Hold::NoAccount) {
                booking.hold = Hold::None;
            }
        } else if (booking.hold == Hold::None) {
            // Made under a token that Jira never named an account for, and not the one now:
            // the user decides whose it is. Should that token sign in later, it is its.
            booking.hold = Hold::NoAccount;
            ++nobodys;
        }
    }
    if (nobodys > 0) {
        base::consoleLine(std::to_string(nobodys) +
                          " booking(s) made under a token Jira never named an account for wait "
                          "for the user");
    }
}

// Brings forward bookings waiting out a network failure, at most once per kHurryAtMostEvery; a
// booking whose request may have reached Jira keeps its wait unless a later NotSent marked its
// stamp stale.
void BookingOutbox::tryNow() {
    const base::Instant now = _clock.nowUtc();
    // Checked before the walk, and _lastHurry moves only when something was hurried, so a call
    // that finds nothing does not block the next.
    if (_lastHurry && now - *_lastHurry < kHurryAtMostEvery) {
        return;
    }
    bool hurried = false;
    for (Entry& entry : _entries) {
        if (entry.waitingForNetwork && (!entry.booking.unsettledSince || entry.stampStale) &&
            entry.notBefore > now) {
            entry.notBefore = now;
            hurried = true;
        }
    }
    if (hurried) {
        _lastHurry = now;
        schedule();
    }
}

// For a held booking that is not in flight: clears the hold, every failure count and the back-off,
// so that schedule takes it at once. A NoAccount hold needs a signed-in account, which the booking
// then takes; false means nothing changed.
bool BookingOutbox::retry(std::uint64_t id) {
    Entry* entry = find(id);
    if (entry == nullptr || entry->inFlight || entry->booking.hold == Hold::None) {
        return false;
    }
    Booking& booking = entry->booking;
    if (booking.hold == Hold::NoAccount) {
        if (!_account) {
            return false;
        }
        booking.account = *_account;
    }
    base::consoleLine("Sending again as the user asked: " + booking.description());
    // Where Jira may have it, it is looked for first, as always; only where nothing can
    // tell (its list too long, an earlier version's undated request) the user's word is
    // taken that Jira does not.
    if (booking.hold == Hold::CannotTell) {
        // Without the stamp, the next delivery sends instead of looking it up.
        booking.unsettledSince.reset();
    }
    booking.hold = Hold::None;
    entry->stampStale = false;
    booking.emptyLookUps = 0;
    booking.lastLookUpAt.reset();
    booking.jiraFailures = 0;
    booking.failingSince.reset();
    entry->failures = 0;
    entry->notBefore = {};
    store();
    notify();
    schedule();
    return true;
}

bool BookingOutbox::remove(std::uint64_t id) {
    Entry* entry = find(id);
    // Removed from memory only, it would come back with the next run.
    if (entry == nullptr || entry->inFlight || _cannotSave) {
        return false;
    }
    base::consoleLine("Booking removed by the user: " + entry->booking.description());
    // erase also releases anyone still waiting for its first request.
    erase(*entry);
    store();
    notify();
    schedule();
    return true;
}

// Counts bookings without a hold as waiting and held ones as needing the user; today's seconds in
// Jira come from the delivered records of the current account or token tag.
OutboxSummary BookingOutbox::summary() const {
    OutboxSummary summary;
    for (const Entry& entry : _entries) {
        ++(entry.booking.hold == Hold::None ? summary.waiting : summary.needsUser);
    }
    summary.cannotSave = _cannotSave;
    summary.keptElsewhere = _keptElsewhere;
    summary.folder = folderOf(_file.path());
    summary.secondsInJiraToday = secondsStartedToday(
        _delivered, {_account, _token ? tokenTag(*_token) : std::string()}, _clock);
    return summary;
}

// Gives each booking, in queue order, one reason why it has not gone. For a booking without a
// hold, checks run from the folder, its own request and saving, through sign-in, account and queue
// position, to its back-off, and the first that applies is shown.
std::vector<PendingBooking> BookingOutbox::pending() const {
    using Why = PendingBooking::Why;
    const base::Instant now = _clock.nowUtc();
    std::vector<PendingBooking> list;
    std::set<std::string> heads;
    for (const Entry& entry : _entries) {
        const Booking& booking = entry.booking;
        PendingBooking shown;
        shown.id = entry.id;
        shown.issueKey = booking.issueKey;
        shown.intervalStart = booking.intervalStart;
        shown.intervalEnd = booking.intervalEnd;
        shown.seconds = booking.seconds;
        shown.status = booking.lastStatus;
        shown.account = booking.account;
        const bool ours = sendable(entry);
        // heads works as in schedule: an issue's first sendable booking is its head, and later
        // ones of that issue show as queued.
        const bool head = ours && heads.insert(booking.issueKey).second;
        // The next try is never before the booking's own back-off or Jira's pause; e.g. a look-up
        // due at 10:00 during a pause until 10:03 shows 10:03.
        const auto next = [&](base::Instant at) {
            shown.nextTry = std::max({at, entry.notBefore, _jiraPausedUntil});
        };
        switch (booking.hold) {
            case Hold::Refused:
                shown.why = Why::Refused;
                break;
            case Hold::ListRefused:
                shown.why = Why::ListRefused;
                break;
            case Hold::Failing:
                shown.why = Why::Failing;
                break;
            case Hold::CannotTell:
                shown.why = Why::CannotTell;
                break;
            case Hold::NoAccount:
                shown.why = Why::NoAccount;
                break;
            case Hold::None:
                if (_keptElsewhere) {
                    shown.why = Why::KeptElsewhere;
                } else if (entry.inFlight) {
                    shown.why =
                        booking.unsettledSince && !entry.stampStale ? Why::Checking : Why::Sending;
                } else if (_cannotSave) {
                    shown.why = Why::NotOnDisk;
                } else if (!booking.account.known() || !_account) {
                    shown.why = Why::SignIn;
                } else if (!ours) {
                    shown.why = Why::OtherAccount;
                } else if (!head) {
                    shown.why = Why::Queued;
                } else if (booking.unsettledSince && !entry.stampStale) {
                    shown.why = Why::Checking;
                    next(nextLookUpAt(booking));
                } else if (_jiraPausedUntil > now) {
                    shown.why = Why::Paused;
                    next(_jiraPausedUntil);
                } else if (entry.waitingForNetwork) {
                    shown.why = Why::Network;
                    next(entry.notBefore);
                } else if (entry.failures > 0) {
                    shown.why = Why::Jira;
                    next(entry.notBefore);
                } else {
                    shown.why = Why::Sending;
                }
                break;
        }
        shown.needsUser = booking.hold != Hold::None;
        // Besides held bookings, those of another account may be removed; none while in flight or
        // unsaved, as remove refuses those.
        shown.removable =
            !entry.inFlight && !_cannotSave && (shown.needsUser || shown.why == Why::OtherAccount);
        list.push_back(std::move(shown));
    }
    return list;
}

// Held bookings and those of an account other than the signed-in one do not go; without a sign-in
// none does.
bool BookingOutbox::sendable(const Entry& entry) const {
    return entry.booking.hold == Hold::None && _account &&
           remote::sameJiraAccount(entry.booking.account, *_account);
}

// Gathers calls into one schedule posted on the clock's loop; the lifetime token makes that call
// do nothing once the outbox is gone.
void BookingOutbox::scheduleSoon() {
    if (_scheduleSoon) {
        return;
    }
    _scheduleSoon = true;
    _clock.post([this, alive = _lifetime.token()] {
        if (alive.alive()) {
            _scheduleSoon = false;
            schedule();
        }
    });
}

// Starts nothing and stops the wake timer unless a token, its account and the folder are in hand
// and the file can be written. Otherwise each issue's head is due at the latest of its back-off,
// Jira's pause and, when it may already be in Jira, its next look-up; due heads start now and the
// timer wakes for the earliest of the rest.
void BookingOutbox::schedule() {
    if (!_token || !_account || _keptElsewhere || _cannotSave || _closed) {
        _wake.cancel();
        return;
    }
    const base::Instant now = _clock.nowUtc();
    std::optional<base::Instant> earliest;
    std::set<std::string> heads;
    std::vector<std::uint64_t> due;
    for (Entry& entry : _entries) {
        // Each issue's first booking of this account goes; the others wait behind it.
        if (!sendable(entry) || !heads.insert(entry.booking.issueKey).second || entry.inFlight) {
            continue;
        }
        base::Instant at = std::max(entry.notBefore, _jiraPausedUntil);
        if (entry.booking.unsettledSince && !entry.stampStale) {
            at = std::max(at, nextLookUpAt(entry.booking));
        }
        if (at <= now) {
            due.push_back(entry.id);
        } else if (!earliest || at < *earliest) {
            earliest = at;
        }
    }
    if (earliest) {
        // Each call replaces the wake with one for the earliest time; e.g. back-offs ending in 30
        // s and in 2 min set a 30 s timer, and that call sets the next.
        _wake = _clock.startTimer(*earliest - now, base::TimerMode::Once, [this] { schedule(); });
    } else {
        _wake.cancel();
    }
    // Started after the walk: a delivery that ends at once changes the list.
    for (const std::uint64_t id : due) {
        deliver(id).detach();
    }
}

// Runs one attempt: nothing when the booking is gone or already in flight, a look-up when an
// earlier request may have reached Jira and its stamp holds, else a send. The token goes by value,
// so a token saved meanwhile can be told from it.
base::Future<void> BookingOutbox::deliver(std::uint64_t id) {
    co_await base::bindTo(_lifetime);
    Entry* entry = find(id);
    if (entry == nullptr || entry->inFlight) {
        co_return;
    }
    entry->inFlight = true;
    // However it ends, the next try must be able to start. Dropped with the outbox; then
    // there is nothing left to reset.
    struct Done {
        BookingOutbox& outbox;
        std::uint64_t id;
        base::LifetimeToken alive;
        // Clearing the flags and posting through scheduleSoon lets the next attempt start from the
        // loop once this coroutine has ended.
        ~Done() {
            if (alive.alive()) {
                // The entry may have been erased by delivered or remove meanwhile, hence the fresh
                // find.
                if (Entry* left = outbox.find(id)) {
                    left->inFlight = false;
                    left->lookingUp = false;
                }
                outbox.notify();
                outbox.scheduleSoon();
            }
        }
    } done{*this, id, _lifetime.token()};
    notify();
    if (entry->booking.unsettledSince && !entry->stampStale) {
        entry->lookingUp = true;
        co_await lookUp(*entry, *_token);
    } else {
        co_await send(*entry, *_token);
    }
}

// Builds the worklog request, stamps the booking on disk as unsettled, sends it and sorts the
// answer: a worklog id means delivered, a refusal holds it unless the token changed, NotSent keeps
// it to send again, and anything else keeps it to be looked for after kCommitWait.
base::Future<void> BookingOutbox::send(Entry& entry, std::string token) {
    co_await base::bindTo(_lifetime);
    Booking& booking = entry.booking;
    remote::HttpRequest request;
    try {
        request =
            remote::worklogRequest(_jiraBaseUrl, token, booking.issueKey,
                                   booking.account.emailAddress, booking.seconds, booking.started);
    } catch (const base::Error& e) {
        base::consoleLine("Booking " + booking.description() + " not sent: " + e.what());
        // A request that cannot be built would fail alike on every try, so it is held as refused.
        booking.hold = Hold::Refused;
        firstAttemptDone(entry);
        store();
        co_return;
    }
    // On disk before the request goes out: whatever becomes of this process now, the next
    // run looks in Jira before sending it again. What cannot be put on disk is not sent.
    if (!booking.unsettledSince) {
        booking.unsettledSince = _clock.nowUtc();
        booking.emptyLookUps = 0;
        booking.lastLookUpAt.reset();
        // The worklogs already known for the issue go with it, so a later run's look-up, which has
        // only the file, passes over them.
        booking.otherWorklogs = _knownWorklogs[booking.issueKey];
        // When the write fails the stamp is undone and nothing is sent; store has started its own
        // retry.
        if (!store()) {
            booking.unsettledSince.reset();
            co_return;
        }
    }
    // The stamp now stands for this request, which may reach Jira.
    entry.stampStale = false;
    std::optional<remote::HttpResponse> response;
    std::exception_ptr failure;
    try {
        response = co_await _http.send(std::move(request));
    } catch (...) {
        failure = std::current_exception();
    }
    Answer answer = answerOf(std::move(response), failure);
    firstAttemptDone(entry);
    // A failure without a reply keeps the last known status.
    booking.lastStatus = answer.response ? answer.response->status : booking.lastStatus;
    const std::string retryAfter = answer.response ? answer.response->retryAfter : std::string();
    const int status = answer.response ? answer.response->status : 0;
    if (answer.outcome == Outcome::Booked) {
        // A success whose body gives no worklog id cannot be matched later, so it is treated as
        // unknown and looked for.
        if (const auto id = worklogIdOf(answer.response->body)) {
            // So that a look-up for another booking does not take it for its own.
            rememberWorklog(booking.issueKey, *id);
            base::consoleLine("Booked in Jira: " + booking.description());
            delivered(entry, token);
            co_return;
        }
        answer.outcome = Outcome::Unknown;
        answer.what += ", the reply is not a worklog";
    }
    switch (answer.outcome) {
        case Outcome::Refused:
            // Jira refused, so it stored nothing: without the stamp, the next attempt sends
            // instead of looking.
            booking.unsettledSince.reset();
            if (*_token != token) {
                // A new token came while Jira refused the old one: the refusal is not its.
                entry.notBefore = {};
                store();
                co_return;
            }
            booking.hold = Hold::Refused;
            base::consoleLine("Jira refused the booking " + booking.description() + " (" +
                              answer.what +
                              "); it is kept until a new Jira token is saved or the user decides");
            store();
            co_return;
        case Outcome::NotSent:
            // Jira did not store it this time; the next try need not look for it there.
            entry.stampStale = true;
            base::consoleLine("Booking kept to send again: " + booking.description() + " (" +
                              answer.what + ")");
            // A reply means Jira answered and counts toward its failures and any pause; no reply
            // is a network failure, retried without counting toward the Failing hold.
            if (answer.response) {
                jiraFailed(entry, status, retryAfter, answer.what);
                store();
            } else {
                // Nothing else changed that a later run needs: the file stays as it is.
                networkFailed(entry);
            }
            co_return;
        case Outcome::Booked:
        case Outcome::Unknown:
            break;
    }
    base::consoleLine("Booking kept; Jira may have it: " + booking.description() + " (" +
                      answer.what + "); it is looked for before it is sent again");
    // Unknown counts against Jira too, with its back-off and the possible day-long hold.
    jiraFailed(entry, status, retryAfter, answer.what);
    // A slow Jira may still commit it: not looked for before then, whatever hurries, and
    // by a later run neither, which knows of it only what the file says.
    booking.unsettledSince = _clock.nowUtc();
    // The later of the back-off and the commit wait: a back-off that ends before unsettledSince
    // plus kCommitWait is stretched to that point.
    entry.notBefore = std::max(entry.notBefore, *booking.unsettledSince + kCommitWait);
    store();
}

// Reads the issue's worklogs page by page for one matching the booking. A match is delivered; a
// full read without one counts an empty look-up, and at kEmptyLookUpsBeforeResending of those the
// stamp is dropped so that the next delivery sends again. A failed or unreadable page backs off, a
// refusal holds it, and more pages than kMaxWorklogPages leave it to the user.
base::Future<void> BookingOutbox::lookUp(Entry& entry, std::string token) {
    co_await base::bindTo(_lifetime);
    Booking& booking = entry.booking;
    // A busy issue's list comes in pages, the newest worklogs on the last.
    std::int64_t startAt = 0;
    for (int page = 0; page < kMaxWorklogPages; ++page) {
        remote::HttpRequest request;
        try {
            request = remote::jiraRequest(_jiraBaseUrl, token, "GET",
                                          remote::worklogListPath(booking.issueKey, startAt));
        } catch (const base::Error& e) {
            base::consoleLine("Booking " + booking.description() + " not looked for: " + e.what());
            booking.hold = Hold::Refused;
            store();
            co_return;
        }
        std::optional<remote::HttpResponse> response;
        std::exception_ptr failure;
        try {
            response = co_await _http.send(std::move(request));
        } catch (...) {
            failure = std::current_exception();
        }
        Answer answer = answerOf(std::move(response), failure);
        if (answer.response) {
            booking.lastStatus = answer.response->status;
        }
        // Returns without a hold or a write; the guard in deliver clears the flags, so the next
        // attempt goes under the new token.
        if (answer.outcome == Outcome::Refused && *_token != token) {
            // A new token came while Jira refused the old one: the refusal is not its.
            co_return;
        }
        if (answer.outcome == Outcome::Refused) {
            base::consoleLine("Jira refused to list the worklogs of " + booking.issueKey + " (" +
                              answer.what + "); the booking " + booking.description() +
                              " is kept until a new Jira token is saved or the user decides");
            booking.hold = Hold::ListRefused;
            store();
            co_return;
        }
        // Stays empty on a failure, an unreadable page or the last page; the last page breaks out
        // before the check below.
        std::optional<std::int64_t> next;
        if (answer.outcome == Outcome::Booked) {
            try {
                const auto list = json::parseJson<nlohmann::json>(answer.response->body);
                if (!isWorklogPage(list)) {
                    throw json::JsonError("it is not a page of the issue's worklogs");
                }
                if (const auto id =
                        findBookedWorklog(list, booking, _knownWorklogs[booking.issueKey])) {
                    rememberWorklog(booking.issueKey, *id);
                    base::consoleLine("Booking found in Jira, not sent again: " +
                                      booking.description() + " (worklog " + *id + ")");
                    delivered(entry, token);
                    co_return;
                }
                next = nextWorklogPage(list);
                if (!next) {
                    break;
                }
            } catch (const json::JsonError& e) {
                answer.what = std::string("the list cannot be read: ") + e.what();
            }
        }
        if (!next) {
            base::consoleLine("Cannot tell whether Jira has the booking " + booking.description() +
                              " (" + answer.what + "); asking again later");
            // Only a NotSent without a reply is a network failure; an error page, an unreadable
            // list or an unknown outcome count against Jira.
            if (answer.outcome == Outcome::NotSent && !answer.response) {
                networkFailed(entry);
            } else {
                jiraFailed(entry, answer.response ? answer.response->status : 0,
                           answer.response ? answer.response->retryAfter : std::string(),
                           answer.what);
            }
            store();
            co_return;
        }
        startAt = *next;
        // Checked after startAt has moved on: a further page exists but the limit is reached, so
        // reading cannot settle it.
        if (page + 1 == kMaxWorklogPages) {
            base::consoleLine("Cannot tell whether Jira has the booking " + booking.description() +
                              " (the issue lists more than " + std::to_string(kMaxWorklogPages) +
                              " pages of worklogs); it waits for the user");
            booking.hold = Hold::CannotTell;
            store();
            co_return;
        }
    }
    // Jira answered, and its list does not hold it.
    entry.failures = 0;
    // A full answer starts every back-off and the day-long failure count over.
    entry.waitingForNetwork = false;
    booking.jiraFailures = 0;
    booking.failingSince.reset();
    booking.emptyLookUps += 1;
    booking.lastLookUpAt = _clock.nowUtc();
    // With a limit of 3, the first and second empty look-ups keep the stamp and look again later;
    // the third drops it.
    if (booking.emptyLookUps < kEmptyLookUpsBeforeResending) {
        base::consoleLine("Booking not found in Jira yet: " + booking.description() +
                          "; looking again in " + secondsText(kLookUpsApart) +
                          " before it is sent again");
        store();
        co_return;
    }
    base::consoleLine("Booking not found in Jira, sending it again: " + booking.description());
    // Sent by the next delivery, which asks again whose token is current and whether the
    // outbox may still send at all.
    booking.unsettledSince.reset();
    booking.emptyLookUps = 0;
    booking.lastLookUpAt.reset();
    store();
}

// Counts one more failure of Jira: a back-off growing with the entry's failures in a row, a pause
// shared by all bookings when a 429 or 503 reply gives a usable Retry-After, and the Failing hold
// once failedLongEnough says the failures have lasted.
void BookingOutbox::jiraFailed(Entry& entry, int status, const std::string& retryAfter,
                               const std::string& what) {
    const base::Instant now = _clock.nowUtc();
    Booking& booking = entry.booking;
    entry.waitingForNetwork = false;
    entry.notBefore = now + base::retryDelay(++entry.failures);
    booking.jiraFailures += 1;
    if (!booking.failingSince) {
        booking.failingSince = now;
    }
    // The two HTTP statuses whose Retry-After asks every request to wait; the pause only grows, so
    // a shorter later answer cannot cut it short.
    if (status == 429 || status == 503) {
        if (const auto wait = parseRetryAfter(retryAfter, now)) {
            _jiraPausedUntil = std::max(_jiraPausedUntil, now + *wait);
            entry.notBefore = std::max(entry.notBefore, _jiraPausedUntil);
            base::consoleLine("Jira asks to wait " + secondsText(*wait) +
                              " before the next booking");
        }
    }
    if (failedLongEnough(booking, now)) {
        booking.hold = Hold::Failing;
        base::consoleLine("Jira has failed the booking " + booking.description() + " for a day (" +
                          what + "); it is no longer sent by itself and waits for the user");
    }
}

// The same growing back-off, but not counted toward the Failing hold, and marked so that tryNow
// may bring it forward.
void BookingOutbox::networkFailed(Entry& entry) {
    entry.waitingForNetwork = true;
    entry.notBefore = _clock.nowUtc() + base::retryDelay(++entry.failures);
}

// Records the delivery, tagged with the token that made it, for today's total, then drops the
// booking; both reach disk in one store. The record's start is parsed from the text sent to Jira,
// or taken from the interval when that cannot be read.
void BookingOutbox::delivered(Entry& entry, const std::string& token) {
    const Booking& booking = entry.booking;
    DeliveredBooking record;
    record.issueKey = booking.issueKey;
    record.account = booking.account;
    record.tokenTag = tokenTag(token);
    record.started = booking.started;
    record.startedAt = remote::parseJiraTime(booking.started).value_or(booking.intervalStart);
    record.seconds = booking.seconds;
    record.deliveredAt = _clock.nowUtc();
    _delivered.push_back(std::move(record));
    trimDelivered(_delivered, _clock);
    erase(entry);
    store();
}

// Releases any first-attempt waiter while the entry still exists; after the removal the caller's
// reference to it must not be used.
void BookingOutbox::erase(Entry& entry) {
    firstAttemptDone(entry);
    const std::uint64_t id = entry.id;
    _entries.remove_if([id](const Entry& e) { return e.id == id; });
}

BookingOutbox::Entry* BookingOutbox::find(std::uint64_t id) {
    const auto found =
        std::find_if(_entries.begin(), _entries.end(), [id](const Entry& e) { return e.id == id; });
    return found == _entries.end() ? nullptr : &*found;
}

// The id joins the issue's known worklogs and the saved list of each of the issue's unsettled
// bookings, which a later run's look-up goes by.
void BookingOutbox::rememberWorklog(const std::string& issueKey, const std::string& id) {
    _knownWorklogs[issueKey].insert(id);
    for (Entry& entry : _entries) {
        if (entry.booking.issueKey == issueKey && entry.booking.unsettledSince) {
            entry.booking.otherWorklogs.insert(id);
        }
    }
}

// Resolves and forgets the waiter, so later calls for the same entry do nothing.
void BookingOutbox::firstAttemptDone(const Entry& entry) {
    if (const auto waiter = _firstAttempts.find(entry.id); waiter != _firstAttempts.end()) {
        waiter->second.resolve();
        _firstAttempts.erase(waiter);
    }
}

// Writes the running interval, the delivered records and every booking; returns false without
// writing while another tracker keeps the folder. After a good write it adopts bookings held back
// from a damaged file, ahead of this run's, and ends a save failure; after a failed one it blocks
// sending, retries with a growing delay and reports only the first failure.
bool BookingOutbox::store() {
    if (_keptElsewhere) {
        return false;
    }
    OutboxContents contents;
    contents.running = _running;
    contents.delivered = _delivered;
    for (const Entry& entry : _entries) {
        contents.bookings.push_back(entry.booking);
    }
    const std::optional<files::WriteFailure> failure = _file.write(contents);
    if (!failure) {
        // What a damaged file held, on disk again now: this run's to send, before its own.
        std::list<Booking> heldBack = _file.takeHeldBack();
        if (!heldBack.empty()) {
            std::list<Entry> own = std::move(_entries);
            _entries.clear();
            for (Booking& booking : heldBack) {
                adopt(std::move(booking), true);
            }
            _entries.splice(_entries.end(), own);
            base::consoleLine(std::to_string(heldBack.size()) +
                              " booking(s) of the damaged file are on disk again and wait to "
                              "be sent to Jira");
            attributeWaiting();
            notify();
            scheduleSoon();
        }
        if (_cannotSave) {
            base::consoleLine("The bookings are on disk again; sending goes on");
            _cannotSave.reset();
            _saveFailures = 0;
            _saveRetry.cancel();
            notify();
            scheduleSoon();
        }
        return true;
    }
    const bool first = !_cannotSave;
    _cannotSave = failure;
    // The delay grows with the failures in a row; a good write sets the count back to zero.
    const base::Microseconds delay = base::retryDelay(++_saveFailures);
    if (first) {
        base::consoleLine("Bookings cannot be saved (" + failure->reason.toStdString() +
                          "): nothing is sent to Jira until they are on disk; trying again in " +
                          secondsText(delay));
    }
    // The retry writes whatever is current when it fires, not what failed now.
    _saveRetry = _clock.startTimer(delay, base::TimerMode::Once, [this] { store(); });
    // The wake is stopped: schedule starts nothing while _cannotSave is set, and the next good
    // write calls scheduleSoon.
    _wake.cancel();
    notify();
    return false;
}

void BookingOutbox::notify() {
    // Listeners get a whole new summary each time, not what changed.
    _changed.add(summary());
}

}  // namespace kestro::app::booking
