#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>

#include "base/clock.h"

namespace kestro::app::booking {

// One interval of work to be booked as a Jira worklog, from the moment it is written
// ahead until Jira has it.
struct Booking {
    std::string issueKey;
    std::int64_t seconds = 0;
    std::string authorEmail;
    base::Instant intervalStart;
    base::Instant intervalEnd;
    // When the first request for it went out; none while none has. From then on Jira may
    // hold it, and it is looked for there before it is sent again.
    std::optional<base::Instant> firstAttemptAt;
    // Jira refused it (the token, the issue); it waits for a new token.
    bool refused = false;
    // Worklogs of its issue known to be other bookings, so that a look-up in a later run
    // cannot take one of them for this one.
    std::set<std::string> otherWorklogs;
    // Members of the file that this version does not know, kept as they were.
    nlohmann::ordered_json otherMembers = nlohmann::ordered_json::object();

    // "KT-1, 1800 s", for the console.
    std::string description() const;
};

}  // namespace kestro::app::booking
