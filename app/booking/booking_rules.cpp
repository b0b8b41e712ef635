/*
 * Turns what came back from Jira into what became of a booking, and holds the small rules the
 * outbox applies to bookings. A status, a reply or a failure is mapped to an Outcome. Worklog
 * pages are checked and paged through, and a worklog matching a booking is looked for in them.
 * Retry-After is read into a bounded pause, a finished interval becomes a booking, a token gets a
 * salted tag, and the give-up and look-up times are derived from a booking's counters.
 */
#include "app/booking/booking_rules.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <algorithm>
#include <charconv>
#include <limits>

#include "app/json/parse_json.h"
#include "app/remote/jira_protocol.h"
#include "app/tracker/elapsed.h"

namespace kestro::app::booking {

// Gives text such as "ABC-1, 3600 s".
std::string Booking::description() const {
    return issueKey + ", " + std::to_string(seconds) + " s";
}

// 2xx is Booked; 5xx is Unknown, since the server may have written it; 4xx other than 408 and 429
// is Refused; everything else is NotSent and may go again. For example, 404 gives Refused, 429
// gives NotSent and 503 gives Unknown.
Outcome outcomeOfStatus(int status) {
    if (status >= 200 && status < 300) {
        return Outcome::Booked;
    }
    if (status >= 500) {
        return Outcome::Unknown;
    }
    if (status >= 400 && status != 408 && status != 429) {
        return Outcome::Refused;
    }
    return Outcome::NotSent;
}

Outcome outcomeOfReply(const remote::HttpResponse& reply) {
    const Outcome outcome = outcomeOfStatus(reply.status);
    // A success whose body has no readable worklog id counts as Unknown, so the booking is looked
    // for among the issue's worklogs instead of being taken as booked.
    if (outcome == Outcome::Booked && !worklogIdOf(reply.body)) {
        return Outcome::Unknown;
    }
    return outcome;
}

// A transport error counts as NotSent only when it says the request never left; any other delivery
// state, and any unexpected exception, is Unknown. A RequestError is Refused.
Outcome outcomeOfFailure(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const remote::TransportError& e) {
        return e.delivery() == remote::TransportError::Delivery::NotSent ? Outcome::NotSent
                                                                         : Outcome::Unknown;
    } catch (const remote::RequestError&) {
        return Outcome::Refused;
    } catch (...) {
        return Outcome::Unknown;
    }
}

namespace {

// Ids are strings in Jira's replies; numbers are taken too.
std::string idText(const nlohmann::json& object) {
    // An absent id, or one that is neither a string nor an integer, gives empty text, which
    // callers treat as no id. An integer such as 10042 becomes "10042".
    const auto id = object.find("id");
    if (id == object.end()) {
        return {};
    }
    if (id->is_string()) {
        return id->get<std::string>();
    }
    return id->is_number_integer() ? id->dump() : std::string();
}

}  // namespace

// Non-object JSON, unparseable text and an empty id all give none.
std::optional<std::string> worklogIdOf(std::string_view body) {
    try {
        const auto worklog = json::parseJson<nlohmann::json>(body);
        if (!worklog.is_object()) {
            return std::nullopt;
        }
        std::string id = idText(worklog);
        return id.empty() ? std::nullopt : std::optional(std::move(id));
    } catch (const json::JsonError&) {
        return std::nullopt;
    }
}

namespace {

// An integer member, 0 when absent; none when it is there but not a count.
std::optional<std::int64_t> countMember(const nlohmann::json& page, const char* name) {
    // A negative or non-integer value gives none, so a malformed page can be told apart from one
    // that omits the member.
    const auto member = page.find(name);
    if (member == page.end()) {
        return 0;
    }
    if (!member->is_number_integer() || member->get<std::int64_t>() < 0) {
        return std::nullopt;
    }
    return member->get<std::int64_t>();
}

// Times are compared to the whole second, so fractions in Jira's "started" do not break a match.
base::Instant toSeconds(base::Instant at) {
    return std::chrono::floor<std::chrono::seconds>(at);
}

}  // namespace

// Without "total", startAt alone decides. With it, an empty page is accepted only at or past the
// end. For example, startAt 20, total 20 and no worklogs is a last page, but startAt 0, total 5
// and no worklogs is rejected.
bool isWorklogPage(const nlohmann::json& page) {
    if (!page.is_object() || !page.contains("worklogs") || !page["worklogs"].is_array()) {
        return false;
    }
    const std::optional<std::int64_t> startAt = countMember(page, "startAt");
    if (!startAt || !page.contains("total")) {
        return startAt.has_value();
    }
    const std::optional<std::int64_t> total = countMember(page, "total");
    // A page that brings nothing while more is said to follow would be asked for forever.
    return total && (!page["worklogs"].empty() || *startAt >= *total);
}

// The page is expected to have passed isWorklogPage. For example, startAt 0, 50 worklogs and total
// 120 gives 50; startAt 100, 20 worklogs and total 120 gives none.
std::optional<std::int64_t> nextWorklogPage(const nlohmann::json& page) {
    const std::int64_t startAt = countMember(page, "startAt").value_or(0);
    const auto size = static_cast<std::int64_t>(page["worklogs"].size());
    // Compared without adding: a reply may give any count, up to the largest there is.
    if (!page.contains("total") || size >= countMember(page, "total").value_or(0) - startAt) {
        return std::nullopt;
    }
    return startAt + size;
}

std::optional<std::string> findBookedWorklog(const nlohmann::json& list, const Booking& booking,
                                             const std::set<std::string>& taken) {
    // Gives none when the booking's start cannot be parsed, its account is unknown, or the list is
    // malformed. Nothing can be matched safely then.
    const std::optional<base::Instant> started = remote::parseJiraTime(booking.started);
    if (!started || !booking.account.known() || !list.is_object() || !list.contains("worklogs") ||
        !list["worklogs"].is_array()) {
        return std::nullopt;
    }
    for (const nlohmann::json& worklog : list["worklogs"]) {
        if (!worklog.is_object()) {
            continue;
        }
        const auto text = [&](const char* name) -> std::string {
            const auto member = worklog.find(name);
            return member != worklog.end() && member->is_string() ? member->get<std::string>()
                                                                  : std::string();
        };
        const auto author = worklog.find("author");
        const auto seconds = worklog.find("timeSpentSeconds");
        const std::optional<base::Instant> worklogStarted = remote::parseJiraTime(text("started"));
        const std::string id = idText(worklog);
        // A worklog matches only with the same author account, the same seconds, the tracker's
        // comment, the same start second, and a non-empty id not already in `taken`. The first
        // match in list order wins, and `taken` keeps one worklog from standing for two bookings.
        if (author == worklog.end() ||
            !remote::sameJiraAccount(remote::jiraAccountOf(*author), booking.account) ||
            seconds == worklog.end() || !seconds->is_number_integer() ||
            seconds->get<std::int64_t>() != booking.seconds ||
            text("comment") != remote::kWorklogComment || !worklogStarted ||
            toSeconds(*worklogStarted) != toSeconds(*started) || id.empty() ||
            taken.count(id) > 0) {
            continue;
        }
        return id;
    }
    return std::nullopt;
}

std::optional<base::Microseconds> parseRetryAfter(std::string_view value, base::Instant now) {
    // Only spaces and tabs are trimmed; an empty or blank header gives none.
    const auto trimmed = [&value] {
        const auto first = value.find_first_not_of(" \t");
        const auto last = value.find_last_not_of(" \t");
        return first == std::string_view::npos ? std::string_view()
                                               : value.substr(first, last - first + 1);
    }();
    if (trimmed.empty()) {
        return std::nullopt;
    }
    base::Microseconds wait{0};
    // A sign such as "+5" is not all digits, so it falls to the date form, fails there and gives
    // none.
    if (std::all_of(trimmed.begin(), trimmed.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        std::int64_t seconds = 0;
        const auto [end, error] =
            std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), seconds);
        // Too many digits for a count is longer than any pause kept anyway.
        wait = error == std::errc() && end == trimmed.data() + trimmed.size() &&
                       seconds <=
                           std::chrono::duration_cast<std::chrono::seconds>(kLongestPause).count()
                   ? base::Microseconds(std::chrono::seconds(seconds))
                   : kLongestPause;
    } else {
        // "Wed, 16 Dec 2026 10:15:30 GMT", in English whatever the user's language.
        const QDateTime at = QLocale::c().toDateTime(
            QString::fromLatin1(trimmed.data(), static_cast<qsizetype>(trimmed.size())),
            QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
        if (!at.isValid()) {
            return std::nullopt;
        }
        // The parsed wall-clock time is declared UTC, since the header's text names GMT.
        QDateTime utc = at;
        utc.setTimeSpec(Qt::UTC);
        const base::Instant when(std::chrono::milliseconds(utc.toMSecsSinceEpoch()));
        // A date already past gives a zero pause rather than none.
        wait = std::clamp(std::chrono::duration_cast<base::Microseconds>(when - now),
                          base::Microseconds(0), kLongestPause);
    }
    return std::min(wait, kLongestPause);
}

std::optional<Booking> bookingOfInterval(const RunningInterval& interval) {
    const std::int64_t seconds = tracker::elapsedSeconds(interval.startedAt, interval.reachedAt);
    // An interval shorter than kShortestBookedSeconds is not booked at all.
    if (seconds < kShortestBookedSeconds) {
        return std::nullopt;
    }
    Booking booking;
    booking.issueKey = interval.issueKey;
    booking.seconds = seconds;
    booking.account = interval.account;
    booking.tokenTag = interval.tokenTag;
    booking.intervalStart = interval.startedAt;
    booking.intervalEnd = interval.reachedAt;
    booking.started = interval.started;
    return booking;
}

// Gives 16 hex characters, the first 8 bytes of the digest, so bookings can be tied to a token
// across runs by the tag alone.
std::string tokenTag(const std::string& token) {
    // Salted, so that the tag is no digest of the token found anywhere else.
    const QByteArray digest = QCryptographicHash::hash(
        QByteArrayLiteral("kestro booking token tag\n") + QByteArray::fromStdString(token),
        QCryptographicHash::Sha256);
    return digest.toHex().left(16).toStdString();
}

bool failedLongEnough(const Booking& booking, base::Instant now) {
    // All three must hold: a failing start, at least kGiveUpAfterFailures failures, and
    // kGiveUpAfter since that start. Many failures in quick succession therefore do not give up.
    return booking.failingSince && booking.jiraFailures >= kGiveUpAfterFailures &&
           now - *booking.failingSince >= kGiveUpAfter;
}

base::Instant nextLookUpAt(const Booking& booking) {
    // Without unsettledSince the base is the default instant, so this time is long past and the
    // look-up may go at once.
    base::Instant at = booking.unsettledSince.value_or(base::Instant{}) + kCommitWait;
    // After a look-up that found nothing, the next one waits at least kLookUpsApart after it.
    if (booking.lastLookUpAt && booking.emptyLookUps > 0) {
        at = std::max(at, *booking.lastLookUpAt + kLookUpsApart);
    }
    return at;
}

}  // namespace kestro::app::booking
