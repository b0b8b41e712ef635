#include "sandbox/sandbox_server.h"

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

namespace kestro::sandbox {

namespace {

constexpr const char* kJiraUser = "Ivan.Petrov@Kestro.Example";
constexpr const char* kExpectedSearchQuery =
    "maxResults=10&jql=resolution%20%3D%20Unresolved%20AND%20assignee%20in%20(currentUser())";

struct SandboxIssue {
    const char* key;
    const char* summary;
};
constexpr SandboxIssue kIssues[] = {
    {"KT-101", "Исправить расчёт отпускных"},
    {"KT-102", "Обновить шаблон квартального отчёта"},
    {"KT-103", "Перенести справочник сотрудников"},
    {"KT-104", "Настроить резервное копирование"},
};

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
    _requests.push_back(recorded);

    std::string endpoint;
    Reply reply = route(recorded, endpoint);
    const auto faultIt = _faults.find(endpoint);
    const Fault fault = faultIt == _faults.end() ? Fault{} : faultIt->second;
    if (fault.status) {
        reply = json(*fault.status, {{"detail", "Sandbox fault"}});
    }
    reply = applyFault(std::move(reply), fault);

    auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
    QPointer<QTcpSocket> connection(socket);
    auto answer = [responder, connection, reply, fault] {
        if (!connection) {
            return;
        }
        switch (fault.connection) {
            case Fault::Connection::Reply:
                responder->write(reply.body, reply.contentType,
                                 static_cast<QHttpServerResponder::StatusCode>(reply.status));
                break;
            case Fault::Connection::Close:
                connection->abort();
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

SandboxServer::Reply SandboxServer::route(const RecordedRequest& request, std::string& endpoint) {
    const QString target = QString::fromStdString(request.target);
    const QString path = target.section(QLatin1Char('?'), 0, 0);
    const bool get = request.method == "GET";
    const bool post = request.method == "POST";
    if (get && (path == QStringLiteral("/") || path.isEmpty())) {
        return page();
    }
    if (get && path == QStringLiteral("/sandbox/state")) {
        return json(200, state());
    }
    if (get && path == QStringLiteral("/rest/api/2/myself")) {
        endpoint = "myself";
        return myself(request);
    }
    if (get && path == QStringLiteral("/rest/api/2/search")) {
        endpoint = "search";
        return search(request);
    }
    static const QRegularExpression worklogPath(
        QStringLiteral("^/rest/api/2/issue/([^/]+)/worklog/$"));
    if (const auto match = worklogPath.match(path); post && match.hasMatch()) {
        endpoint = "worklog";
        return worklog(request, match.captured(1).toStdString());
    }
    if (post && path == QStringLiteral("/api/user/register/")) {
        endpoint = "register";
        return registerUser(request);
    }
    if (post && path == QStringLiteral("/api/user/login/")) {
        endpoint = "login";
        return login(request);
    }
    if (post && path == QStringLiteral("/api/tracker/ping/")) {
        endpoint = "ping";
        return ping(request);
    }
    return json(404, {{"detail", "Not found."}});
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
    return json(200, {{"name", "ipetrov"},
                      {"emailAddress", kJiraUser},
                      {"displayName", "Иван Петров"},
                      {"office", "Zürich"},
                      {"active", true}});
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
    const std::string key =
        QUrl::fromPercentEncoding(QByteArray::fromStdString(encodedKey)).toStdString();
    const bool known = std::any_of(std::begin(kIssues), std::end(kIssues),
                                   [&](const SandboxIssue& issue) { return key == issue.key; });
    if (!known) {
        return json(404, {{"errorMessages", {"Issue Does Not Exist"}}});
    }
    const auto body = parseObject(request.body);
    if (!body || !body->contains("author") || !(*body)["author"].is_object() ||
        !isText((*body)["author"], "emailAddress") || !isText(*body, "comment") ||
        !isText(*body, "timeSpentSeconds")) {
        return json(400, {{"errorMessages", {"Malformed worklog"}}});
    }
    const nlohmann::json entry = {{"at", timestamp()},
                                  {"issue", key},
                                  {"author", (*body)["author"]["emailAddress"]},
                                  {"timeSpentSeconds", (*body)["timeSpentSeconds"]},
                                  {"comment", (*body)["comment"]}};
    _worklogs.push_back(entry);
    return json(201,
                {{"id", std::to_string(10000 + _worklogs.size())},
                 {"issueId", key},
                 {"author", {{"emailAddress", entry["author"]}}},
                 {"comment", entry["comment"]},
                 {"timeSpentSeconds", std::stoll(entry["timeSpentSeconds"].get<std::string>())}});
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
    return {{"reports", _reports}, {"worklogs", _worklogs}, {"users", users}};
}

SandboxServer::Reply SandboxServer::page() const {
    // Filled by the page itself from /sandbox/state, so that it refreshes without
    // reloading; every value is put in as text, never as markup.
    static const QByteArray html = R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Kestro sandbox</title>
<style>
body { font-family: sans-serif; margin: 24px; color: #1D1B20; background: #FEF7FF; }
h1 { color: #68548E; } table { border-collapse: collapse; margin-bottom: 24px; }
td, th { border-bottom: 1px solid #CBC4CF; padding: 4px 12px; text-align: left; }
.ok { color: #2E7D32; }
</style></head><body>
<h1>Kestro sandbox</h1>
<p>Stands in for the Jira server and the tracker server. Refreshes every 2 seconds.</p>
<h2>Activity reports</h2>
<table><thead><tr><th>Received (UTC)</th><th>User</th><th>Device</th><th>Application</th>
<th>Issue</th><th>Idle</th><th>Version</th><th>Signature</th></tr></thead><tbody id="reports"></tbody></table>
<h2>Worklogs</h2>
<table><thead><tr><th>Received (UTC)</th><th>Issue</th><th>Author</th><th>Seconds</th>
<th>Comment</th></tr></thead><tbody id="worklogs"></tbody></table>
<script>
function fill(id, rows, columns) {
  const body = document.getElementById(id);
  body.replaceChildren(...rows.slice(-20).reverse().map(row => {
    const tr = document.createElement('tr');
    for (const column of columns) {
      const td = document.createElement('td');
      const value = column(row);
      td.textContent = value;
      if (value === 'verified') td.className = 'ok';
      tr.appendChild(td);
    }
    return tr;
  }));
}
async function refresh() {
  try {
    const state = await (await fetch('/sandbox/state')).json();
    fill('reports', state.reports, [r => r.at, r => r.user, r => r.macaddr, r => r.process_name,
      r => r.jira_task_name, r => String(r.is_idle), r => r.client_version,
      r => r.signature_verified ? 'verified' : 'wrong']);
    fill('worklogs', state.worklogs, [w => w.at, w => w.issue, w => w.author,
      w => w.timeSpentSeconds, w => w.comment]);
  } catch (e) {}
}
refresh();
setInterval(refresh, 2000);
</script></body></html>
)";
    return Reply{200, html, "text/html;charset=UTF-8"};
}

std::string SandboxServer::timestamp() const {
    const auto micros = _clock.nowUtc().time_since_epoch().count();
    return QDateTime::fromMSecsSinceEpoch(micros / 1000, QTimeZone::utc())
        .toString(Qt::ISODate)
        .toStdString();
}

// What Jira answers a token it does not accept: a page, not JSON.
SandboxServer::Reply SandboxServer::unauthorized() {
    return Reply{401, "<html><body>Unauthorized</body></html>", "text/html;charset=UTF-8"};
}

SandboxServer::Reply SandboxServer::json(int status, const nlohmann::json& body) {
    return Reply{status, QByteArray::fromStdString(body.dump()), "application/json;charset=UTF-8"};
}

SandboxServer::Reply SandboxServer::applyFault(Reply reply, const Fault& fault) {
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
    }
    return reply;
}

}  // namespace kestro::sandbox
