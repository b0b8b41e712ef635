#pragma once

#include <QString>
#include <cstdint>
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
class JiraStandIn {
public:
    explicit JiraStandIn(base::Clock& clock) : _clock(clock) {}

    // When set, only this personal access token is accepted.
    void requireToken(std::string token) { _token = std::move(token); }

    // The route of a Jira request (endpoints "myself", "search", "worklog" and
    // "worklogs"); nullopt for a path and method Jira does not answer.
    std::optional<Route> route(const RecordedRequest& request, const QString& path);

    // The worklogs received, with the members the body gave, as the page shows them.
    nlohmann::json worklogsReceived() const;

private:
    struct Worklog {
        std::string id;
        std::string issue;                // its key
        std::string issueId;              // the number Jira knows it by besides
        std::string author;               // as the body names it
        nlohmann::json timeSpentSeconds;  // as the body gives it
        std::int64_t seconds = 0;
        std::string comment;
        base::Instant started;  // when the body gives none, when it was received
        base::Instant created;  // when it was received, to the millisecond
    };

    bool authorized(const RecordedRequest& request) const;
    Reply search(const RecordedRequest& request) const;
    Reply addWorklog(const RecordedRequest& request, const std::string& encodedKey);
    Reply worklogs(const RecordedRequest& request, const std::string& encodedKey) const;
    static nlohmann::json jiraWorklog(const Worklog& worklog);

    base::Clock& _clock;
    std::optional<std::string> _token;
    std::vector<Worklog> _worklogs;
};

}  // namespace kestro::sandbox
