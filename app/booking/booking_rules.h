#pragma once

#include <chrono>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "app/booking/booking.h"
#include "app/remote/http_client.h"
#include "base/clock.h"

namespace kestro::app::booking {

// What one request for a booking came to.
enum class Outcome {
    Booked,   // Jira has it
    Refused,  // Jira will not take it as it is (token, issue, the booking itself)
    NotSent,  // Jira cannot have acted on it: try again later
    Unknown,  // Jira may have acted on it: look before sending again
};

// 2xx booked; 408 and 429 (Jira did not take it up) and any 1xx or 3xx not sent; any other
// 4xx refused; 5xx unknown, since a server that failed may have stored it first.
Outcome outcomeOfStatus(int status);
// As outcomeOfStatus, but a 2xx counts only with a worklog in its body: a sign-in page or
// a "moved" page that a proxy answers with 200 says nothing of what Jira did.
Outcome outcomeOfReply(const remote::HttpResponse& reply);
// A failed request: not sent only when no connection came about; a request that could
// not be made (a token that cannot be sent) is refused.
Outcome outcomeOfFailure(const std::exception_ptr& failure);

// The id of the worklog a reply body holds: a JSON object with an "id" (a string, or a
// number as some servers give it); none for anything else.
std::optional<std::string> worklogIdOf(std::string_view body);

// The id of the worklog in Jira's list of an issue's worklogs that is this booking: by its
// account (Jira names whoever the token belongs to, in its own case), with its seconds,
// the product's comment and its start (as instants to the second: Jira gives it in the
// user's Jira zone), and not among `taken` (worklogs already found to be other bookings).
// None when the list holds none such, or the booking has no start to look for; ask
// isWorklogPage first, since a reply of another shape cannot tell. A page is searched as
// a list of its own.
std::optional<std::string> findBookedWorklog(const nlohmann::json& list, const Booking& booking,
                                             const std::set<std::string>& taken);

// Whether a reply is a page of Jira's list of an issue's worklogs: an object with a
// "worklogs" array, whose "startAt" and "total" (when given) leave no part of the list
// out of reach (an empty page short of the total would).
bool isWorklogPage(const nlohmann::json& page);
// Where the page after this one starts; none when this one ends the list (no "total", or
// reached). Ask isWorklogPage first.
std::optional<std::int64_t> nextWorklogPage(const nlohmann::json& page);

// A server's Retry-After: seconds ("120") or an HTTP date, as a wait from `now`, at most
// kLongestPause (a header far in the future must not stop the bookings for good); none
// when it is neither.
std::optional<base::Microseconds> parseRetryAfter(std::string_view value, base::Instant now);
inline constexpr base::Microseconds kLongestPause = std::chrono::hours(1);

// The booking an interval left running comes to: its time up to its last checkpoint; none
// when that is under a minute.
std::optional<Booking> bookingOfInterval(const RunningInterval& interval);

// Names a token without holding it: a digest that tells two tokens apart, kept with a
// booking while the account it was made under is not yet known. Never the token.
std::string tokenTag(const std::string& token);

// The paces of the outbox.
//
// A slow Jira may commit a worklog after its gateway has given up on it: the first look
// for a booking whose outcome is not known waits this long after its request.
inline constexpr base::Microseconds kCommitWait = std::chrono::minutes(2);
// A booking goes again only after this many look-ups found nothing, this far apart.
inline constexpr int kEmptyLookUpsBeforeResending = 2;
inline constexpr base::Microseconds kLookUpsApart = std::chrono::minutes(3);
// A report that gets through hurries the bookings that wait for the network no more often.
inline constexpr base::Microseconds kHurryAtMostEvery = std::chrono::minutes(1);
// Jira's failures for this long and this often make a booking the user's to decide.
inline constexpr base::Microseconds kGiveUpAfter = std::chrono::hours(24);
inline constexpr int kGiveUpAfterFailures = 20;

// Whether a booking that Jira keeps failing has been tried long and often enough.
bool failedLongEnough(const Booking& booking, base::Instant now);
// When a booking whose outcome is not known may next be looked for.
base::Instant nextLookUpAt(const Booking& booking);

}  // namespace kestro::app::booking
