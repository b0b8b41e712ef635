#pragma once

#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "app/booking/booking.h"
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
// A failed request: not sent only when no connection came about; a request that could
// not be made (a token that cannot be sent) is refused.
Outcome outcomeOfFailure(const std::exception_ptr& failure);

// How far Jira's clock may run behind ours without a booking going unrecognised.
inline constexpr base::Microseconds kClockSkewAllowance = std::chrono::minutes(2);

// The id of the worklog in Jira's list of an issue's worklogs that is this booking: by
// its author (the address in any case), with its seconds and the product's comment,
// started no earlier than its first attempt went out (less kClockSkewAllowance), and not
// among `taken` (worklogs already found to be other bookings). None when the list holds
// none such; ask isWorklogPage first, since a reply of another shape cannot tell. A page
// is searched as a list of its own.
std::optional<std::string> findBookedWorklog(const nlohmann::json& list, const Booking& booking,
                                             const std::set<std::string>& taken);

// Whether a reply is a page of Jira's list of an issue's worklogs: an object with a
// "worklogs" array, whose "startAt" and "total" (when given) leave no part of the list
// out of reach (an empty page short of the total would).
bool isWorklogPage(const nlohmann::json& page);
// Where the page after this one starts; none when this one ends the list (no "total", or
// reached). Ask isWorklogPage first.
std::optional<std::int64_t> nextWorklogPage(const nlohmann::json& page);

// Jira's time stamps: "2026-12-16T10:15:30.000+0000" (the offset without a colon, or
// "Z"); none for anything else.
std::optional<base::Instant> parseJiraTime(std::string_view text);

}  // namespace kestro::app::booking
