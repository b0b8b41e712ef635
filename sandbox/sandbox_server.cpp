#include "sandbox/sandbox_server.h"

#include <sys/socket.h>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QSslConfiguration>
#include <QTcpSocket>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>

#include "sandbox/sandbox_page.h"

namespace kestro::sandbox {

namespace {

std::string methodName(QHttpServerRequest::Method method) {
    switch (method) {
        case QHttpServerRequest::Method::Get:
            return "GET";
        case QHttpServerRequest::Method::Post:
            return "POST";
        case QHttpServerRequest::Method::Put:
            return "PUT";
        case QHttpServerRequest::Method::Delete:
            return "DELETE";
        default:
            return "OTHER";
    }
}

// A zero linger time makes closing the descriptor reset the connection instead of ending
// it in order, as a crashed server or a dropping middlebox does.
void resetConnection(QTcpSocket& socket) {
    const linger abortive{1, 0};
    if (::setsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_LINGER, &abortive,
                     sizeof abortive) != 0) {
        qWarning("Sandbox: cannot make the connection reset, it closes in order instead: %s",
                 std::strerror(errno));
    }
    socket.abort();
}

constexpr char kLeadingMember[] = "{\"sandbox_padding\":";

// Puts a member first into a JSON object reply, so that a client that does not guard
// against it reads the reply as usual; any other reply becomes an object of it alone.
void addLeadingMember(QByteArray& body, QByteArray& contentType, const QByteArray& value) {
    const bool object = body.startsWith('{') && contentType.startsWith("application/json");
    QByteArray rest = object ? body.mid(1) : QByteArray("}");
    if (rest != "}") {
        rest.prepend(',');
    }
    body = kLeadingMember + value + rest;
    contentType = "application/json;charset=UTF-8";
}

}  // namespace

SandboxServer::SandboxServer(base::Clock& clock, ServerSecrets secrets)
    : _clock(clock), _jira(clock), _tracker(clock, std::move(secrets)) {}

SandboxServer::~SandboxServer() = default;

quint16 SandboxServer::listenOnLoopback(quint16 port) {
    return listen(QHostAddress::LocalHost, port);
}

void SandboxServer::serveTls(const QSslCertificate& certificate, const QSslKey& key) {
    sslSetup(certificate, key);
}

bool SandboxServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    // Shared, since a request acted on later must outlive this call: its route reads it.
    auto recorded = std::make_shared<RecordedRequest>();
    recorded->method = methodName(request.method());
    recorded->target =
        request.url().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority).toStdString();
    for (const auto& [name, value] : request.headers()) {
        recorded->headers.emplace_back(name.toStdString(), value.toStdString());
    }
    recorded->body = request.body().toStdString();
    recorded->clientPort = socket->peerPort();
    _requests.push_back(*recorded);

    Route matched = route(*recorded);
    const auto faultIt = _faults.find(matched.endpoint);
    const Fault fault = faultIt == _faults.end() ? Fault{} : faultIt->second;
    const bool actNow = fault.handled && fault.handledAfterMs == 0;
    Reply reply = actNow ? matched.act() : json(503, {{"detail", "Sandbox fault"}});
    reply = applyFault(std::move(reply), fault, recorded->target);
    if (fault.handled && fault.handledAfterMs > 0) {
        // Counted from the arrival, whatever the fault's delay makes of the reply.
        after(std::chrono::milliseconds(fault.handledAfterMs),
              [recorded, act = std::move(matched.act)] { act(); });
    }

    auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
    QPointer<QTcpSocket> connection(socket);
    auto answer = [responder, connection, reply, fault] {
        if (!connection) {
            return;
        }
        switch (fault.connection) {
            case Fault::Connection::Reply:
                responder->writeStatusLine(
                    static_cast<QHttpServerResponder::StatusCode>(reply.status));
                responder->writeHeader("Content-Type", reply.contentType);
                responder->writeHeader("Content-Length", QByteArray::number(reply.body.size()));
                for (const auto& [name, value] : reply.headers) {
                    responder->writeHeader(name, value);
                }
                responder->writeBody(reply.body);
                break;
            case Fault::Connection::Close:
                connection->abort();
                break;
            case Fault::Connection::Reset:
                resetConnection(*connection);
                break;
            case Fault::Connection::Silent:
                break;  // the client waits for as long as its connection lasts
        }
    };
    if (fault.delayMs > 0) {
        after(std::chrono::milliseconds(fault.delayMs), std::move(answer));
    } else {
        answer();
    }
    return true;
}

void SandboxServer::after(base::Microseconds delay, std::function<void()> task) {
    const std::uint64_t id = _nextDelayed++;
    _delayed[id] =
        _clock.startTimer(delay, base::TimerMode::Once, [this, id, task = std::move(task)] {
            // Erasing the timer drops this closure: keep the task.
            const auto run = task;
            _delayed.erase(id);
            run();
        });
}

void SandboxServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}

Route SandboxServer::route(const RecordedRequest& request) {
    const QString target = QString::fromStdString(request.target);
    const QString path = target.section(QLatin1Char('?'), 0, 0);
    const bool get = request.method == "GET";
    if (get && (path == QStringLiteral("/") || path.isEmpty())) {
        return {"", [] { return Reply{200, sandboxPage(), "text/html;charset=UTF-8", {}}; }};
    }
    if (get && path == QStringLiteral("/sandbox/state")) {
        return {"", [this] { return json(200, state()); }};
    }
    if (path == QStringLiteral("/sandbox/faults")) {
        return {"", [this, &request] { return faultControl(request); }};
    }
    // Where the redirect fault points: a client that arrives here followed it.
    if (path == QStringLiteral("/sandbox/redirected")) {
        return {"", [] {
                    return json(200, {{"detail", "The client followed a redirect of the sandbox"}});
                }};
    }
    if (auto jira = _jira.route(request, path)) {
        return std::move(*jira);
    }
    if (auto tracker = _tracker.route(request, path)) {
        return std::move(*tracker);
    }
    return {"", [] { return json(404, {{"detail", "Not found."}}); }};
}

nlohmann::json SandboxServer::state() const {
    return {{"reports", _tracker.reports()},
            {"worklogs", _jira.worklogsReceived()},
            {"users", _tracker.users()},
            {"faults", faultsJson()}};
}

void SandboxServer::setFault(const std::string& endpoint, Fault fault) {
    if (const auto problem = faultProblem(fault)) {
        throw std::invalid_argument("The fault of " + endpoint + ": " + *problem);
    }
    // A fault that changes nothing is none, so that only those that act are listed; the
    // size matters only to a huge body.
    Fault normal;
    normal.bodyBytes = fault.bodyBytes;
    if (fault == normal) {
        _faults.erase(endpoint);
    } else {
        _faults[endpoint] = fault;
    }
}

nlohmann::json SandboxServer::faultsJson() const {
    nlohmann::json faults = nlohmann::json::object();
    for (const auto& [endpoint, fault] : _faults) {
        faults[endpoint] = faultToJson(fault);
    }
    return faults;
}

// GET lists the active faults; PUT and POST set or, with null, clear the faults of the
// endpoints named in the body and leave the others; DELETE clears them all. Each answers
// with the faults now active. The JSON media type is required because a page of another
// site cannot send it to 127.0.0.1 without the browser asking first, which the sandbox
// never allows.
Reply SandboxServer::faultControl(const RecordedRequest& request) {
    if (request.method == "GET") {
        return json(200, faultsJson());
    }
    if (request.method == "DELETE") {
        clearFaults();
        return json(200, faultsJson());
    }
    if (request.method != "PUT" && request.method != "POST") {
        Reply refused = json(405, {{"error", "Use GET, PUT, POST or DELETE on /sandbox/faults"}});
        refused.headers.emplace_back("Allow", "GET, PUT, POST, DELETE");
        return refused;
    }
    const QByteArray mediaType =
        QByteArray::fromStdString(request.header("Content-Type")).split(';').first().trimmed();
    if (mediaType.compare("application/json", Qt::CaseInsensitive) != 0) {
        return json(415, {{"error", "Send the faults with Content-Type: application/json"}});
    }
    auto parsed = parseFaultChanges(request.body);
    if (const auto* error = std::get_if<std::string>(&parsed)) {
        return json(400, {{"error", *error}});
    }
    for (const auto& [endpoint, fault] : std::get<FaultChanges>(parsed)) {
        if (fault) {
            setFault(endpoint, *fault);
        } else {
            clearFault(endpoint);
        }
    }
    return json(200, faultsJson());
}

Reply SandboxServer::applyFault(Reply reply, const Fault& fault, const std::string& target) {
    if (fault.redirect) {
        reply = json(fault.status.value_or(302), {{"detail", "Moved"}});
        reply.headers.emplace_back(
            "Location",
            "/sandbox/redirected?from=" + QUrl::toPercentEncoding(QString::fromStdString(target)));
    } else if (fault.status) {
        reply = json(*fault.status, {{"detail", "Sandbox fault"}});
    }
    if (fault.setCookie) {
        reply.headers.emplace_back("Set-Cookie", kSessionCookie);
    }
    switch (fault.body) {
        case Fault::Body::Normal:
            break;
        case Fault::Body::NotJson:
            reply.body = "<html><body><h1>502 Bad Gateway</h1></body></html>";
            reply.contentType = "text/html";
            break;
        case Fault::Body::Latin1WithoutCharset:
            reply.body = QString::fromUtf8(reply.body).toLatin1();
            reply.contentType = "application/json";
            break;
        case Fault::Body::MalformedUtf8:
            reply.body.insert(reply.body.indexOf(':') + 1, "\"\xff\xfe\",\"x\":");
            reply.contentType = "application/json; charset=utf-8";
            break;
        case Fault::Body::Huge: {
            addLeadingMember(reply.body, reply.contentType, "\"\"");
            const auto missing = static_cast<qsizetype>(fault.bodyBytes) - reply.body.size();
            // Right after the opening quote of the empty string just put in.
            reply.body.insert(sizeof kLeadingMember,
                              QByteArray(std::max<qsizetype>(missing, 0), 'x'));
            break;
        }
        case Fault::Body::DeeplyNested:
            addLeadingMember(
                reply.body, reply.contentType,
                QByteArray(Fault::kNestingDepth, '[') + QByteArray(Fault::kNestingDepth, ']'));
            break;
    }
    return reply;
}

}  // namespace kestro::sandbox
