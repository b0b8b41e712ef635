#pragma once

#include <QAbstractHttpServer>
#include <QSslCertificate>
#include <QSslKey>
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "sandbox/fault.h"
#include "sandbox/http_exchange.h"
#include "sandbox/jira_stand_in.h"
#include "sandbox/tracker_stand_in.h"

namespace kestro::sandbox {

// Stands in for the Jira server and the tracker server on 127.0.0.1: the requests the
// tracker makes, answered the way those servers answer (JiraStandIn, TrackerStandIn),
// plus a page that shows the activity reports and worklogs received and switches the
// faults. The server records every request and puts the faults between a stand-in's
// reply and the client.
//
// Endpoints for faults: "myself", "search", "worklog", "worklogs", "register", "login",
// "ping" (kFaultEndpoints). Tests set them here; a person sets them through
// /sandbox/faults or the page, which end in the same calls.
class SandboxServer final : public QAbstractHttpServer {
public:
    SandboxServer(base::Clock& clock, ServerSecrets secrets);
    ~SandboxServer() override;

    // Listens on 127.0.0.1 only; port 0 picks a free one. Returns the port, 0 on failure.
    quint16 listenOnLoopback(quint16 port = 0);
    void serveTls(const QSslCertificate& certificate, const QSslKey& key);

    // When set, Jira accepts only this personal access token.
    void requireJiraToken(std::string token) { _jira.requireToken(std::move(token)); }
    // A Jira user of a token of his own besides the default one (JiraStandIn::addUser).
    void addJiraUser(std::string token, std::string name, std::string emailAddress,
                     std::string displayName) {
        _jira.addUser(std::move(token), std::move(name), std::move(emailAddress),
                      std::move(displayName));
    }

    // A fault faultProblem finds fault with is refused (std::invalid_argument).
    void setFault(const std::string& endpoint, Fault fault);
    void clearFault(const std::string& endpoint) { _faults.erase(endpoint); }
    void clearFaults() { _faults.clear(); }
    const std::map<std::string, Fault>& faults() const { return _faults; }

    const std::vector<RecordedRequest>& requests() const { return _requests; }
    // Reports, worklogs, known users and active faults, as the page shows them.
    nlohmann::json state() const;

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    Route route(const RecordedRequest& request);
    Reply faultControl(const RecordedRequest& request);
    nlohmann::json faultsJson() const;
    static Reply applyFault(Reply reply, const Fault& fault, const std::string& target);
    // Runs the task once after the delay by the sandbox's clock, unless the server is gone.
    void after(base::Microseconds delay, std::function<void()> task);

    base::Clock& _clock;
    JiraStandIn _jira;
    TrackerStandIn _tracker;
    std::map<std::string, Fault> _faults;
    std::vector<RecordedRequest> _requests;
    // Replies held back and requests to act on later, by a fault; destroyed, and so
    // stopped, before the stand-ins they would reach.
    std::map<std::uint64_t, base::Timer> _delayed;
    std::uint64_t _nextDelayed = 0;
};

}  // namespace kestro::sandbox
