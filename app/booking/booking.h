#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>

#include "app/remote/jira_protocol.h"
#include "base/clock.h"

namespace kestro::app::booking {

// Shorter intervals are not booked: Jira would show them as 0 minutes.
inline constexpr std::int64_t kShortestBookedSeconds = 60;

// Why a booking no longer goes to Jira by itself, but waits for the user.
enum class Hold {
    None,
    // Jira refused it (the token, the issue, the worklog itself): tried again when a new
    // token is saved or the user asks.
    Refused,
    // Jira refused to list the issue's worklogs, where it may be: looked for again when a
    // new token is saved or the user asks.
    ListRefused,
    // Jira failed for a day (errors, pages that are not its lists), however often asked.
    Failing,
    // Whether Jira has it cannot be found out: the issue lists more worklogs than can be
    // read, or an earlier version sent it without its start.
    CannotTell,
    // Made before any account was known, under a token that never signed in.
    NoAccount,
};

// One interval of work to be booked as a Jira worklog, from the moment it is written
// ahead until Jira has it.
struct Booking {
    std::string issueKey;
    std::int64_t seconds = 0;
    // Whom it is booked for, as Jira named the token it was made under; unknown until that
    // token's sign-in completes. It goes out only under a token of this account.
    remote::JiraAccount account;
    // While the account is unknown: which token it was made under (tokenTag), so that the
    // sign-in of that token, in this run or a later one, gives it its account.
    std::string tokenTag;
    base::Instant intervalStart;
    base::Instant intervalEnd;
    // When the work began, in Jira's form with the user's offset then; the same in every
    // request for it. Empty for what an earlier version made, which it sent without.
    std::string started;
    // A request for it went out at this moment and whether Jira took it is not known: it
    // is looked for among the issue's worklogs before it is sent again.
    std::optional<base::Instant> unsettledSince;
    // Look-ups since then that did not find it, and when the last one was.
    int emptyLookUps = 0;
    std::optional<base::Instant> lastLookUpAt;
    // Jira's failures in a row (anything but a network that cannot reach it), and since when.
    int jiraFailures = 0;
    std::optional<base::Instant> failingSince;
    Hold hold = Hold::None;
    // The status of Jira's last answer for it; 0 when none came.
    int lastStatus = 0;
    // Worklogs of its issue known to be other bookings, so that a look-up in a later run
    // cannot take one of them for this one.
    std::set<std::string> otherWorklogs;
    // Members of the file that this version does not know, kept as they were.
    nlohmann::ordered_json otherMembers = nlohmann::ordered_json::object();

    // "KT-1, 1800 s", for the console.
    std::string description() const;
};

// The interval of the task that runs now, kept on disk while it runs so that a crash, a
// kill or a power cut loses at most the time since its last checkpoint.
struct RunningInterval {
    std::string issueKey;
    base::Instant startedAt;
    // How far it is known to have run: its last checkpoint.
    base::Instant reachedAt;
    remote::JiraAccount account;
    std::string tokenTag;
    // startedAt in Jira's form with the user's offset then.
    std::string started;

    bool operator==(const RunningInterval&) const = default;
};

}  // namespace kestro::app::booking
