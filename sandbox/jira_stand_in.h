#pragma once

#include <QString>
#include <chrono>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "sandbox/http_exchange.h"

namespace kestro::sandbox {

// Stands in for the Jira server: who a token belongs to, the unresolved issues, and an
// issue's worklogs, booked and listed as Jira books and lists them, dated by the clock.
// It gives every date in a zone of its own (kZoneOffset), as a Jira whose user lives
// elsewhere than the client does.
class JiraStandIn {
public:
    // UTC+05:30: neither UTC nor a whole number of hours away from it, so that a client
    // that reads a date's clock time without its offset, or only the hours of the offset,
    // reads another instant.
    static constexpr std::chrono::minutes kZoneOffset{5 * 60 + 30};

    explicit JiraStandIn(base::Clock& clock) : _clock(clock) {}

    // When set, only this personal access token is accepted, and those of addUser.
    void requireToken(std::string token) { _token = std::move(token); }

    // A request with this token is this user's: /myself names him, and he is the author
    // of the worklogs it books. Any other token belongs to the default user, ipetrov.
    void addUser(std::string token, std::string name, std::string emailAddress,
                 std::string displayName);

    // The route of a Jira request (endpoints "myself", "search", "worklog" and
    // "worklogs"); nullopt for a path and method Jira does not answer.
    std::optional<Route> route(const RecordedRequest& request, const QString& path);

    // The worklogs received, with the members the body gave, as the page shows them.
    nlohmann::json worklogsReceived() const;

private:
    struct User {
        std::string name;  // also its key
        std::string emailAddress;
        std::string displayName;
    };
    struct Worklog {
        std::string id;
        std::string issue;                // its key
        std::string issueId;              // the number Jira knows it by besides
        std::string author;               // as the body names it
        User user;                        // whom the token belongs to, Jira's author
        nlohmann::json timeSpentSeconds;  // as the body gives it
        std::int64_t seconds = 0;
        std::string comment;
        base::Instant started;                     // when the body gives none, when it was booked
        std::optional<std::string> startedAsSent;  // the body's text, for the page
        base::Instant created;                     // when it was booked, to the millisecond
    };

    static std::optional<std::string> tokenOf(const RecordedRequest& request);
    bool authorized(const RecordedRequest& request) const;
    const User& userOf(const RecordedRequest& request) const;
    static nlohmann::json userJson(const User& user);
    Reply search(const RecordedRequest& request) const;
    Reply addWorklog(const RecordedRequest& request, const std::string& encodedKey);
    Reply worklogs(const RecordedRequest& request, const std::string& encodedKey) const;
    static nlohmann::json jiraWorklog(const Worklog& worklog);

    base::Clock& _clock;
    std::optional<std::string> _token;
    std::map<std::string, User> _users;  // by token
    std::vector<Worklog> _worklogs;
};

}  // namespace kestro::sandbox
