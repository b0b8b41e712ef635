#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QSslCertificate>
#include <QSslKey>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "sandbox/fault.h"

namespace kestro::sandbox {

// The secrets the tracker server shares with the clients of one build.
struct ServerSecrets {
    std::string passwordPrefix;
    std::string passwordSuffix;
    std::string signatureSecret;
};

// One request as it arrived, for tests that check what a client sends.
struct RecordedRequest {
    std::string method;
    std::string target;  // path and query as sent
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    quint16 clientPort = 0;  // tells the client's connections apart

    std::string header(const std::string& name) const;  // "" when absent
};

// Stands in for the Jira server and the tracker server on 127.0.0.1: the requests the
// tracker makes, answered the way those servers answer, plus a page that shows the
// activity reports and worklogs received and switches the faults.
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
    void requireJiraToken(std::string token) { _jiraToken = std::move(token); }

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
    struct Reply {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json;charset=UTF-8";
        std::vector<std::pair<QByteArray, QByteArray>> headers;  // besides the two above
    };

    // Which endpoint a request is for, found before anything is done, so that a fault can
    // keep the request from being acted on.
    struct Route {
        std::string endpoint;  // "" for the sandbox's own paths, which take no faults
        std::function<Reply()> act;
    };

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

    Route route(const RecordedRequest& request);
    Reply myself(const RecordedRequest& request);
    Reply search(const RecordedRequest& request);
    Reply worklog(const RecordedRequest& request, const std::string& encodedKey);
    Reply worklogs(const RecordedRequest& request, const std::string& encodedKey);
    static nlohmann::json jiraWorklog(const Worklog& worklog);
    Reply registerUser(const RecordedRequest& request);
    Reply login(const RecordedRequest& request);
    Reply ping(const RecordedRequest& request);
    Reply faultControl(const RecordedRequest& request);
    nlohmann::json faultsJson() const;
    bool jiraAuthorized(const RecordedRequest& request) const;
    std::string derivedPassword(const std::string& email) const;
    std::string timestamp() const;
    static Reply json(int status, const nlohmann::json& body);
    static Reply unauthorized();
    static Reply applyFault(Reply reply, const Fault& fault, const std::string& target);

    base::Clock& _clock;
    ServerSecrets _secrets;
    std::optional<std::string> _jiraToken;
    std::map<std::string, Fault> _faults;
    std::vector<RecordedRequest> _requests;
    std::map<std::string, std::string> _passwords;  // e-mail → password
    std::map<std::string, std::string> _tokens;     // token → e-mail
    nlohmann::json _reports = nlohmann::json::array();
    std::vector<Worklog> _worklogs;
    std::map<std::uint64_t, base::Timer> _delayed;  // replies held back by a fault
    std::uint64_t _nextDelayed = 0;
};

}  // namespace kestro::sandbox
