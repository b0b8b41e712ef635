#include "sandbox/sandbox_server.h"

#include <sys/socket.h>
#include <QCryptographicHash>
#include <QDateTime>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QTcpSocket>
#include <QTimeZone>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>

#include "sandbox/sandbox_page.h"

namespace kestro::sandbox {

namespace {

constexpr const char* kJiraUser = "Ivan.Petrov@Kestro.Example";
constexpr const char* kJiraUserName = "ipetrov";
constexpr const char* kJiraDisplayName = "Иван Петров";
constexpr const char* kExpectedSearchQuery =
    "maxResults=10&jql=resolution%20%3D%20Unresolved%20AND%20assignee%20in%20(currentUser())";

struct SandboxIssue {
    const char* key;
    const char* id;
    const char* summary;
};
constexpr SandboxIssue kIssues[] = {
    {"KT-101", "10101", "Исправить расчёт отпускных"},
    {"KT-102", "10102", "Обновить шаблон квартального отчёта"},
    {"KT-103", "10103", "Перенести справочник сотрудников"},
    {"KT-104", "10104", "Настроить резервное копирование"},
};

// Jira takes an issue's key or its number in a path.
const SandboxIssue* issueOf(const std::string& encodedKeyOrId) {
    const std::string keyOrId =
        QUrl::fromPercentEncoding(QByteArray::fromStdString(encodedKeyOrId)).toStdString();
    const auto it = std::find_if(std::begin(kIssues), std::end(kIssues), [&](const auto& issue) {
        return keyOrId == issue.key || keyOrId == issue.id;
    });
    return it == std::end(kIssues) ? nullptr : it;
}

// The user every token belongs to, as Jira describes a person in a worklog. A worklog's
// author is whoever the token belongs to, whatever the body says, and keeps the case
// of the address as Jira stores it.
nlohmann::json jiraUser() {
    return {{"name", kJiraUserName},
            {"emailAddress", kJiraUser},
            {"displayName", kJiraDisplayName},
            {"active", true}};
}

base::Instant toMilliseconds(base::Instant instant) {
    return std::chrono::floor<std::chrono::milliseconds>(instant);
}

QDateTime utc(base::Instant instant) {
    const auto millis =
        std::chrono::floor<std::chrono::milliseconds>(instant).time_since_epoch().count();
    return QDateTime::fromMSecsSinceEpoch(millis, QTimeZone::utc());
}

std::string isoSeconds(base::Instant instant) {
    return utc(instant).toString(Qt::ISODate).toStdString();
}

// Jira's form of a worklog's dates, "2026-12-16T10:15:30.000+0000"; the sandbox gives
// them in UTC.
std::string jiraTime(base::Instant instant) {
    return utc(instant).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'+0000'")).toStdString();
}

// Reads a "started" a client gives in Jira's form, with any offset.
std::optional<base::Instant> parseJiraTime(const std::string& text) {
    static const QRegularExpression form(
        QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d{4}$)"));
    const QString value = QString::fromStdString(text);
    if (!form.match(value).hasMatch()) {
        return std::nullopt;
    }
    const QDateTime parsed = QDateTime::fromString(value, Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        return std::nullopt;
    }
    return base::Instant(std::chrono::milliseconds(parsed.toMSecsSinceEpoch()));
}

// Jira takes the seconds as a number or as its text; either way a whole number above 0.
std::optional<std::int64_t> wholeSeconds(const nlohmann::json& value) {
    std::int64_t seconds = 0;
    if (value.is_number_unsigned()) {
        // Above the signed range it must not be read as signed.
        if (value.get<std::uint64_t>() >
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        seconds = value.get<std::int64_t>();
    } else if (value.is_number_integer()) {
        seconds = value.get<std::int64_t>();
    } else if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
        if (error != std::errc() || end != text.data() + text.size()) {
            return std::nullopt;
        }
    } else {
        return std::nullopt;
    }
    return seconds > 0 ? std::optional(seconds) : std::nullopt;
}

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

std::string hex(QCryptographicHash::Algorithm algorithm, const std::string& input) {
    return QCryptographicHash::hash(QByteArray::fromStdString(input), algorithm)
        .toHex()
        .toStdString();
}

std::optional<nlohmann::json> parseObject(const std::string& body) {
    try {
        nlohmann::json parsed = nlohmann::json::parse(body);
        if (parsed.is_object()) {
            return parsed;
        }
    } catch (const nlohmann::json::parse_error&) {
    }
    return std::nullopt;
}

bool isText(const nlohmann::json& object, const char* member) {
    return object.contains(member) && object[member].is_string();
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

std::string RecordedRequest::header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (QByteArray::fromStdString(key).compare(QByteArray::fromStdString(name),
                                                   Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return "";
}

SandboxServer::SandboxServer(base::Clock& clock, ServerSecrets secrets)
    : _clock(clock), _secrets(std::move(secrets)) {}

SandboxServer::~SandboxServer() = default;

quint16 SandboxServer::listenOnLoopback(quint16 port) {
    return listen(QHostAddress::LocalHost, port);
}

void SandboxServer::serveTls(const QSslCertificate& certificate, const QSslKey& key) {
    sslSetup(certificate, key);
}

bool SandboxServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    RecordedRequest recorded;
    recorded.method = methodName(request.method());
    recorded.target =
        request.url().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority).toStdString();
    for (const auto& [name, value] : request.headers()) {
        recorded.headers.emplace_back(name.toStdString(), value.toStdString());
    }
    recorded.body = request.body().toStdString();
    recorded.clientPort = socket->peerPort();
    _requests.push_back(recorded);

    const Route matched = route(recorded);
    const auto faultIt = _faults.find(matched.endpoint);
    const Fault fault = faultIt == _faults.end() ? Fault{} : faultIt->second;
    Reply reply = fault.handled ? matched.act() : json(503, {{"detail", "Sandbox fault"}});
    reply = applyFault(std::move(reply), fault, recorded.target);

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
        const std::uint64_t id = _nextDelayed++;
        _delayed[id] = _clock.startTimer(std::chrono::milliseconds(fault.delayMs),
                                         base::TimerMode::Once, [this, id, answer] {
                                             answer();
                                             _delayed.erase(id);
                                         });
    } else {
        answer();
    }
    return true;
}

void SandboxServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}

SandboxServer::Route SandboxServer::route(const RecordedRequest& request) {
    const QString target = QString::fromStdString(request.target);
    const QString path = target.section(QLatin1Char('?'), 0, 0);
    const bool get = request.method == "GET";
    const bool post = request.method == "POST";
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
    if (get && path == QStringLiteral("/rest/api/2/myself")) {
        return {"myself", [this, &request] { return myself(request); }};
    }
    if (get && path == QStringLiteral("/rest/api/2/search")) {
        return {"search", [this, &request] { return search(request); }};
    }
    // Jira takes the path with and without the slash at the end.
    static const QRegularExpression worklogPath(
        QStringLiteral("^/rest/api/2/issue/([^/]+)/worklog/?$"));
    if (const auto match = worklogPath.match(path); (get || post) && match.hasMatch()) {
        const std::string key = match.captured(1).toStdString();
        if (post) {
            return {"worklog", [this, &request, key] { return worklog(request, key); }};
        }
        return {"worklogs", [this, &request, key] { return worklogs(request, key); }};
    }
    if (post && path == QStringLiteral("/api/user/register/")) {
        return {"register", [this, &request] { return registerUser(request); }};
    }
    if (post && path == QStringLiteral("/api/user/login/")) {
        return {"login", [this, &request] { return login(request); }};
    }
    if (post && path == QStringLiteral("/api/tracker/ping/")) {
        return {"ping", [this, &request] { return ping(request); }};
    }
    return {"", [] { return json(404, {{"detail", "Not found."}}); }};
}

bool SandboxServer::jiraAuthorized(const RecordedRequest& request) const {
    // "Bearer " with an empty token arrives as "Bearer": servers trim header values.
    const std::string authorization = request.header("Authorization");
    if (authorization != "Bearer" && authorization.rfind("Bearer ", 0) != 0) {
        return false;
    }
    const std::string token = authorization.size() > 7 ? authorization.substr(7) : "";
    return !_jiraToken || token == *_jiraToken;
}

SandboxServer::Reply SandboxServer::myself(const RecordedRequest& request) {
    if (!jiraAuthorized(request)) {
        return unauthorized();
    }
    nlohmann::json user = jiraUser();
    user["office"] = "Zürich";
    return json(200, user);
}

SandboxServer::Reply SandboxServer::search(const RecordedRequest& request) {
    if (!jiraAuthorized(request)) {
        return unauthorized();
    }
    const auto question = request.target.find('?');
    if (question == std::string::npos ||
        request.target.substr(question + 1) != kExpectedSearchQuery) {
        return json(400, {{"errorMessages", {"The sandbox answers only the tracker's own query"}}});
    }
    nlohmann::json issues = nlohmann::json::array();
    for (const auto& issue : kIssues) {
        issues.push_back({{"key", issue.key}, {"fields", {{"summary", issue.summary}}}});
    }
    return json(200,
                {{"startAt", 0}, {"maxResults", 10}, {"total", issues.size()}, {"issues", issues}});
}

SandboxServer::Reply SandboxServer::worklog(const RecordedRequest& request,
                                            const std::string& encodedKey) {
    if (!jiraAuthorized(request)) {
        return unauthorized();
    }
    const SandboxIssue* issue = issueOf(encodedKey);
    if (issue == nullptr) {
        return json(404, {{"errorMessages", {"Issue Does Not Exist"}}});
    }
    const auto body = parseObject(request.body);
    if (!body || !body->contains("author") || !(*body)["author"].is_object() ||
        !isText((*body)["author"], "emailAddress") || !isText(*body, "comment") ||
        !body->contains("timeSpentSeconds")) {
        return json(400, {{"errorMessages", {"Malformed worklog"}}});
    }
    // As Jira says which member it cannot take.
    const auto malformed = [](const std::string& member, const std::string& mustBe) {
        return json(400, {{"errorMessages", nlohmann::json::array()},
                          {"errors", {{member, member + " must be " + mustBe}}}});
    };
    const auto seconds = wholeSeconds((*body)["timeSpentSeconds"]);
    if (!seconds) {
        return malformed("timeSpentSeconds", "a whole number of seconds above 0");
    }
    const base::Instant received = toMilliseconds(_clock.nowUtc());
    base::Instant started = received;
    if (body->contains("started")) {
        const auto given = isText(*body, "started")
                               ? parseJiraTime((*body)["started"].get<std::string>())
                               : std::nullopt;
        if (!given) {
            return malformed("started", "like 2026-12-16T10:15:30.000+0000");
        }
        started = *given;
    }
    _worklogs.push_back({std::to_string(10001 + _worklogs.size()), issue->key, issue->id,
                         (*body)["author"]["emailAddress"], (*body)["timeSpentSeconds"], *seconds,
                         (*body)["comment"], started, received});
    return json(201, jiraWorklog(_worklogs.back()));
}

// An issue's worklogs in the order they arrived, all of them unless the query asks for a
// page ("startAt", "maxResults"), as Jira pages them.
SandboxServer::Reply SandboxServer::worklogs(const RecordedRequest& request,
                                             const std::string& encodedKey) {
    if (!jiraAuthorized(request)) {
        return unauthorized();
    }
    const SandboxIssue* issue = issueOf(encodedKey);
    if (issue == nullptr) {
        return json(404, {{"errorMessages", {"Issue Does Not Exist"}}});
    }
    const QUrlQuery query(QUrl::fromEncoded(QByteArray::fromStdString(request.target)));
    const auto number = [&query](const QString& name, qsizetype fallback) -> qsizetype {
        bool ok = false;
        const qsizetype value = query.queryItemValue(name).toLongLong(&ok);
        return ok && value >= 0 ? value : fallback;
    };
    nlohmann::json all = nlohmann::json::array();
    for (const Worklog& worklog : _worklogs) {
        if (worklog.issue == issue->key) {
            all.push_back(jiraWorklog(worklog));
        }
    }
    const qsizetype total = static_cast<qsizetype>(all.size());
    const qsizetype startAt = std::min(number(QStringLiteral("startAt"), 0), total);
    const qsizetype maxResults = number(QStringLiteral("maxResults"), total);
    nlohmann::json page = nlohmann::json::array();
    for (qsizetype i = startAt; i < total && i - startAt < maxResults; ++i) {
        page.push_back(all[static_cast<std::size_t>(i)]);
    }
    return json(
        200,
        {{"startAt", startAt}, {"maxResults", maxResults}, {"total", total}, {"worklogs", page}});
}

nlohmann::json SandboxServer::jiraWorklog(const Worklog& worklog) {
    return {{"id", worklog.id},
            {"issueId", worklog.issueId},
            {"author", jiraUser()},
            {"updateAuthor", jiraUser()},
            {"comment", worklog.comment},
            {"timeSpentSeconds", worklog.seconds},
            {"started", jiraTime(worklog.started)},
            {"created", jiraTime(worklog.created)},
            {"updated", jiraTime(worklog.created)}};
}

std::string SandboxServer::derivedPassword(const std::string& email) const {
    return QByteArray::fromStdString(hex(QCryptographicHash::Sha1,
                                         _secrets.passwordPrefix + email + _secrets.passwordSuffix))
        .toUpper()
        .toStdString();
}

SandboxServer::Reply SandboxServer::registerUser(const RecordedRequest& request) {
    const auto body = parseObject(request.body);
    if (!body || !isText(*body, "username") || !isText(*body, "password")) {
        return json(400, {{"detail", "username and password are required"}});
    }
    const std::string email = (*body)["username"];
    if (_passwords.count(email) > 0) {
        return json(400, {{"username", {"A user with that username already exists."}}});
    }
    if ((*body)["password"] != derivedPassword(email)) {
        return json(400, {{"password", {"This password was not made by a Kestro client."}}});
    }
    _passwords[email] = (*body)["password"];
    return json(201, {{"id", _passwords.size()}, {"username", email}});
}

SandboxServer::Reply SandboxServer::login(const RecordedRequest& request) {
    const auto body = parseObject(request.body);
    if (!body || !isText(*body, "username") || !isText(*body, "password")) {
        return json(400, {{"detail", "username and password are required"}});
    }
    const auto user = _passwords.find((*body)["username"]);
    if (user == _passwords.end() || user->second != (*body)["password"]) {
        return json(401, {{"detail", "Invalid credentials"}});
    }
    for (const auto& [token, email] : _tokens) {
        if (email == user->first) {
            return json(200, {{"token", token}});
        }
    }
    std::string token;
    for (int i = 0; i < 20; ++i) {
        token += QByteArray::number(QRandomGenerator::global()->bounded(256), 16)
                     .rightJustified(2, '0')
                     .toStdString();
    }
    _tokens[token] = user->first;
    return json(200, {{"token", token}});
}

SandboxServer::Reply SandboxServer::ping(const RecordedRequest& request) {
    const std::string authorization = request.header("Authorization");
    const auto user = authorization.rfind("Token ", 0) == 0 ? _tokens.find(authorization.substr(6))
                                                            : _tokens.end();
    if (user == _tokens.end()) {
        return json(401, {{"detail", "Invalid token."}});
    }
    const auto report = parseObject(request.body);
    if (!report || !isText(*report, "process_name") || !isText(*report, "jira_task_name") ||
        !report->contains("is_idle") || !(*report)["is_idle"].is_boolean() ||
        !isText(*report, "client_version") || !isText(*report, "sig") ||
        !isText(*report, "macaddr")) {
        return json(400, {{"detail", "Malformed activity report"}});
    }
    const nlohmann::json& r = *report;
    const std::string expected =
        hex(QCryptographicHash::Sha256,
            r["client_version"].get<std::string>() + user->second +
                r["macaddr"].get<std::string>() + r["process_name"].get<std::string>() +
                r["jira_task_name"].get<std::string>() + _secrets.signatureSecret);
    if (r["sig"] != expected) {
        return json(400, {{"detail", "Invalid signature"}});
    }
    _reports.push_back({{"at", timestamp()},
                        {"user", user->second},
                        {"macaddr", r["macaddr"]},
                        {"process_name", r["process_name"]},
                        {"jira_task_name", r["jira_task_name"]},
                        {"is_idle", r["is_idle"]},
                        {"client_version", r["client_version"]},
                        {"signature_verified", true}});
    return json(200, {{"status", "ok"}});
}

nlohmann::json SandboxServer::state() const {
    nlohmann::json users = nlohmann::json::array();
    for (const auto& [email, password] : _passwords) {
        users.push_back(email);
    }
    nlohmann::json worklogs = nlohmann::json::array();
    for (const Worklog& worklog : _worklogs) {
        worklogs.push_back({{"at", isoSeconds(worklog.created)},
                            {"id", worklog.id},
                            {"issue", worklog.issue},
                            {"author", worklog.author},
                            {"timeSpentSeconds", worklog.timeSpentSeconds},
                            {"comment", worklog.comment},
                            {"started", jiraTime(worklog.started)}});
    }
    return {
        {"reports", _reports}, {"worklogs", worklogs}, {"users", users}, {"faults", faultsJson()}};
}

void SandboxServer::setFault(const std::string& endpoint, Fault fault) {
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
SandboxServer::Reply SandboxServer::faultControl(const RecordedRequest& request) {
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

std::string SandboxServer::timestamp() const {
    return isoSeconds(_clock.nowUtc());
}

// What Jira answers a token it does not accept: a page, not JSON.
SandboxServer::Reply SandboxServer::unauthorized() {
    return Reply{401, "<html><body>Unauthorized</body></html>", "text/html;charset=UTF-8", {}};
}

SandboxServer::Reply SandboxServer::json(int status, const nlohmann::json& body) {
    return Reply{
        status, QByteArray::fromStdString(body.dump()), "application/json;charset=UTF-8", {}};
}

SandboxServer::Reply SandboxServer::applyFault(Reply reply, const Fault& fault,
                                               const std::string& target) {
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
