#include "app/booking/booking_outbox.h"

#include <algorithm>

#include "app/json/parse_json.h"
#include "app/remote/jira_protocol.h"
#include "base/console.h"
#include "base/retry_delay.h"

namespace kestro::app::booking {

namespace {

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
    std::optional<remote::HttpResponse> response;
    std::string what;
};

// What a request came to, from its reply or its failure. The callers await the reply
// themselves: a coroutine of its own for that, awaiting inside a try block, is what
// clang 14 cannot compile with the fuzzing build's sanitizers ("Cannot represent a
// difference across sections").
Answer answerOf(std::optional<remote::HttpResponse> response, const std::exception_ptr& failure) {
    if (failure) {
        return {outcomeOfFailure(failure), std::nullopt, reasonOf(failure)};
    }
    const int status = response->status;
    return {outcomeOfStatus(status), std::move(response), "status " + std::to_string(status)};
}

}  // namespace

BookingOutbox::BookingOutbox(base::Clock& clock, remote::HttpClient& http, std::string jiraBaseUrl,
                             OutboxFile file)
    : _clock(clock), _http(http), _jiraBaseUrl(std::move(jiraBaseUrl)), _file(std::move(file)) {}

BookingOutbox::~BookingOutbox() {
    // Whoever waits for a first request learns that it is over for this run; the bookings
    // themselves are on disk for the next one.
    for (const auto& [booking, waiter] : _firstAttempts) {
        waiter.resolve();
    }
}

void BookingOutbox::open() {
    _bookings = _file.read();
    for (Booking& booking : _bookings) {
        // Refused under the token of an earlier run, which may have been wrong or empty.
        booking.refused = false;
        _knownWorklogs[booking.issueKey].insert(booking.otherWorklogs.begin(),
                                                booking.otherWorklogs.end());
    }
    if (!_bookings.empty()) {
        base::consoleLine(std::to_string(_bookings.size()) +
                          " booking(s) of an earlier run wait to be sent to Jira");
        _pendingChanged.add(_bookings.size());
    }
}

base::Future<void> BookingOutbox::add(Booking booking) {
    // A key that cannot name an issue would never be taken: it is refused here, not kept.
    try {
        (void)remote::worklogPath(booking.issueKey);
    } catch (...) {
        return base::Future<void>::failed(std::current_exception());
    }
    base::consoleLine("Booking kept until Jira has it: " + booking.description());
    _bookings.push_back(std::move(booking));
    base::Promise<void> firstAttempt;
    _firstAttempts.emplace(&_bookings.back(), firstAttempt);
    store();
    _pendingChanged.add(_bookings.size());
    drain().detach();
    return firstAttempt.future();
}

void BookingOutbox::useToken(const std::string& token) {
    const bool changed = _token.has_value() && *_token != token;
    _token = token;
    if (changed) {
        int refused = 0;
        for (Booking& booking : _bookings) {
            refused += booking.refused ? 1 : 0;
            booking.refused = false;
        }
        if (refused > 0) {
            base::consoleLine("A new Jira token: " + std::to_string(refused) +
                              " refused booking(s) are tried again");
            store();
        }
    }
    drain().detach();
}

void BookingOutbox::tryNow() {
    if (_waitingForNetwork) {
        drain().detach();
    }
}

void BookingOutbox::rememberWorklog(const std::string& issueKey, const std::string& id) {
    _knownWorklogs[issueKey].insert(id);
    for (Booking& booking : _bookings) {
        if (booking.issueKey == issueKey && booking.firstAttemptAt) {
            booking.otherWorklogs.insert(id);
        }
    }
}

void BookingOutbox::firstAttemptDone(const Booking& booking) {
    if (const auto waiter = _firstAttempts.find(&booking); waiter != _firstAttempts.end()) {
        waiter->second.resolve();
        _firstAttempts.erase(waiter);
    }
}

void BookingOutbox::forgetAttempt(Booking& booking, bool firstAttempt) {
    // Jira did not store it this time; unless an earlier attempt may have, the next one
    // need not look for it there.
    if (firstAttempt) {
        booking.firstAttemptAt.reset();
        store();
    }
}

void BookingOutbox::store() {
    _file.write(_bookings);
}

void BookingOutbox::scheduleRetry(Step reason) {
    _waitingForNetwork = reason == Step::WaitForNetwork;
    _retry = _clock.startTimer(base::retryDelay(++_failures), base::TimerMode::Once,
                               [this] { drain().detach(); });
}

base::Future<void> BookingOutbox::drain() {
    co_await base::bindTo(_lifetime);
    if (_draining || !_token) {
        co_return;
    }
    _draining = true;
    _waitingForNetwork = false;
    _retry.cancel();
    // Whatever ends this loop, the next drain must be able to start. The loop is also
    // dropped when the outbox is gone; then there is nothing left to reset.
    struct Done {
        bool& draining;
        base::LifetimeToken outbox;
        ~Done() {
            if (outbox.alive()) {
                draining = false;
            }
        }
    } done{_draining, _lifetime.token()};
    for (;;) {
        const auto next = std::find_if(_bookings.begin(), _bookings.end(),
                                       [](const Booking& booking) { return !booking.refused; });
        if (next == _bookings.end()) {
            break;
        }
        const std::string token = *_token;
        const Step step = co_await deliver(*next);
        if (step == Step::Refused && *_token != token) {
            // A new token came while Jira refused the old one: the refusal is not its.
            continue;
        }
        if (step == Step::WaitForNetwork || step == Step::WaitForJira) {
            scheduleRetry(step);
            break;
        }
        _failures = 0;
        if (step == Step::Done) {
            _bookings.erase(next);
            _pendingChanged.add(_bookings.size());
        } else {
            next->refused = true;
        }
        store();
    }
}

base::Future<BookingOutbox::Step> BookingOutbox::deliver(Booking& booking) {
    co_await base::bindTo(_lifetime);
    if (booking.firstAttemptAt) {
        if (const std::optional<Step> found = co_await lookUp(booking)) {
            co_return *found;
        }
        base::consoleLine("Booking not found in Jira, sending it again: " + booking.description());
    }
    co_return co_await send(booking);
}

base::Future<BookingOutbox::Step> BookingOutbox::send(Booking& booking) {
    co_await base::bindTo(_lifetime);
    remote::HttpRequest request;
    try {
        request = remote::worklogRequest(_jiraBaseUrl, *_token, booking.issueKey,
                                         booking.authorEmail, booking.seconds);
    } catch (const base::Error& e) {
        base::consoleLine("Booking " + booking.description() + " not sent: " + e.what());
        firstAttemptDone(booking);
        co_return Step::Refused;
    }
    const bool firstAttempt = !booking.firstAttemptAt;
    if (firstAttempt) {
        // On disk before the request goes out: whatever becomes of this process now, the
        // next run looks in Jira before sending it again.
        booking.firstAttemptAt = _clock.nowUtc();
        booking.otherWorklogs = _knownWorklogs[booking.issueKey];
        store();
    }
    std::optional<remote::HttpResponse> response;
    std::exception_ptr failure;
    try {
        response = co_await _http.send(std::move(request));
    } catch (...) {
        failure = std::current_exception();
    }
    Answer answer = answerOf(std::move(response), failure);
    firstAttemptDone(booking);
    switch (answer.outcome) {
        case Outcome::Booked:
            try {
                // Its id, so that a look-up for another booking does not take it for its own.
                const auto worklog = json::parseJson<nlohmann::json>(answer.response->body);
                if (worklog.is_object() && worklog.contains("id") && worklog["id"].is_string()) {
                    rememberWorklog(booking.issueKey, worklog["id"].get<std::string>());
                }
            } catch (const json::JsonError&) {
            }
            base::consoleLine("Booked in Jira: " + booking.description());
            co_return Step::Done;
        case Outcome::Refused:
            forgetAttempt(booking, firstAttempt);
            base::consoleLine("Jira refused the booking " + booking.description() + " (" +
                              answer.what + "); it is kept until a new Jira token is saved");
            co_return Step::Refused;
        case Outcome::NotSent:
            forgetAttempt(booking, firstAttempt);
            base::consoleLine("Booking kept to send again: " + booking.description() + " (" +
                              answer.what + ")");
            co_return Step::WaitForNetwork;
        case Outcome::Unknown:
            break;
    }
    base::consoleLine("Booking kept; Jira may have it: " + booking.description() + " (" +
                      answer.what + "); it is looked for before it is sent again");
    co_return answer.response ? Step::WaitForJira : Step::WaitForNetwork;
}

base::Future<std::optional<BookingOutbox::Step>> BookingOutbox::lookUp(Booking& booking) {
    co_await base::bindTo(_lifetime);
    // A busy issue's list comes in pages, the newest worklogs on the last.
    std::int64_t startAt = 0;
    for (int page = 0; page < kMaxWorklogPages; ++page) {
        remote::HttpRequest request;
        try {
            request = remote::jiraRequest(_jiraBaseUrl, *_token, "GET",
                                          remote::worklogListPath(booking.issueKey, startAt));
        } catch (const base::Error& e) {
            base::consoleLine("Booking " + booking.description() + " not looked for: " + e.what());
            co_return Step::Refused;
        }
        std::optional<remote::HttpResponse> response;
        std::exception_ptr failure;
        try {
            response = co_await _http.send(std::move(request));
        } catch (...) {
            failure = std::current_exception();
        }
        Answer answer = answerOf(std::move(response), failure);
        if (answer.outcome == Outcome::Refused) {
            base::consoleLine("Jira refused to list the worklogs of " + booking.issueKey + " (" +
                              answer.what + "); the booking " + booking.description() +
                              " is kept until a new Jira token is saved");
            co_return Step::Refused;
        }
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
                    co_return Step::Done;
                }
                next = nextWorklogPage(list);
                if (!next) {
                    co_return std::nullopt;
                }
            } catch (const json::JsonError& e) {
                answer.what = std::string("the list cannot be read: ") + e.what();
            }
        }
        if (!next) {
            base::consoleLine("Cannot tell whether Jira has the booking " + booking.description() +
                              " (" + answer.what + "); asking again later");
            co_return answer.response ? Step::WaitForJira : Step::WaitForNetwork;
        }
        startAt = *next;
    }
    base::consoleLine("Cannot tell whether Jira has the booking " + booking.description() +
                      " (the issue lists more than " + std::to_string(kMaxWorklogPages) +
                      " pages of worklogs); asking again later");
    co_return Step::WaitForJira;
}

}  // namespace kestro::app::booking
