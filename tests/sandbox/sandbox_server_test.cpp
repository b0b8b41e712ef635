// The sandbox itself over real loopback sockets: its faults switched through the control
// endpoint as a person would, and the bytes and connection endings a client has to survive.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include "base/qt_clock.h"
#include "sandbox/sandbox_server.h"
#include "tests/support/event_loop.h"
#include "tests/support/virtual_clock.h"

namespace kestro {
namespace {

using sandbox::Fault;
using Headers = std::vector<std::pair<std::string, std::string>>;

const std::string kMyselfRequest =
    "GET /rest/api/2/myself HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer x\r\n\r\n";

const std::string kWorklogPath = "/rest/api/2/issue/KT-101/worklog/";
const std::string kWorklogListPath = "/rest/api/2/issue/KT-101/worklog";
const std::string kWorklogBody =
    R"({"author":{"emailAddress":"ivan.petrov@kestro.example"},"comment":"Booked",)"
    R"("timeSpentSeconds":"3600"})";

std::string worklogRequest(const std::string& body) {
    return "POST " + kWorklogPath +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer x\r\n"
           "Content-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Reads a date as a client reads Jira's, "2026-12-16T10:15:30.000+0000"; nullopt for any
// other form.
std::optional<base::Instant> jiraInstant(const nlohmann::json& value) {
    static const QRegularExpression form(
        QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d{4}$)"));
    if (!value.is_string() || !form.match(QString::fromStdString(value)).hasMatch()) {
        return std::nullopt;
    }
    const QDateTime parsed =
        QDateTime::fromString(QString::fromStdString(value), Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        return std::nullopt;
    }
    return base::Instant(std::chrono::milliseconds(parsed.toMSecsSinceEpoch()));
}

// How a connection ended as the socket calls see it. Qt reports a reset and an orderly
// close alike (RemoteHostClosedError), so only recv's errno tells them apart.
enum class Ending { StillOpen, Closed, Reset };

struct RawReply {
    int status = 0;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;

    std::string header(const std::string& lowerCaseName) const {
        const auto it = headers.find(lowerCaseName);
        return it == headers.end() ? "" : it->second;
    }
};

// Splits a complete HTTP/1.1 reply; nullopt while one is not complete.
std::optional<RawReply> parseReply(const std::string& bytes) {
    const auto headerEnd = bytes.find("\r\n\r\n");
    if (headerEnd == std::string::npos) {
        return std::nullopt;
    }
    RawReply reply;
    reply.status = std::stoi(bytes.substr(bytes.find(' ') + 1, 3));
    std::size_t line = bytes.find("\r\n") + 2;
    while (line < headerEnd) {
        const auto end = bytes.find("\r\n", line);
        const auto colon = bytes.find(':', line);
        const QByteArray name = QByteArray::fromStdString(bytes.substr(line, colon - line));
        const QByteArray value =
            QByteArray::fromStdString(bytes.substr(colon + 1, end - colon - 1)).trimmed();
        reply.headers[name.toLower().toStdString()] = value.toStdString();
        line = end + 2;
    }
    const std::size_t length = std::stoull(reply.header("content-length"));
    if (bytes.size() < headerEnd + 4 + length) {
        return std::nullopt;
    }
    reply.body = bytes.substr(headerEnd + 4, length);
    return reply;
}

// A huge body without its leading padding member, which must be one run of 'x'. Checked
// without a JSON parser, which takes most of a minute over 32 MB under the sanitizers.
std::optional<std::string> withoutTextPadding(const std::string& body) {
    const std::string open = R"({"sandbox_padding":")";
    if (body.rfind(open, 0) != 0) {
        return std::nullopt;
    }
    const auto end = body.find_first_not_of('x', open.size());
    if (end == std::string::npos || body[end] != '"') {
        return std::nullopt;
    }
    std::string rest = body.substr(end + 1);
    if (rest.rfind(',', 0) == 0) {
        rest.erase(0, 1);
    }
    return "{" + rest;
}

// A client that writes a request by hand on a plain socket and keeps every byte that
// comes back, to see what no HTTP library would show.
class RawConnection {
public:
    RawConnection(quint16 port, const std::string& request)
        : _fd(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Loopback connects within the call: the kernel accepts before the server does.
        _sent = ::connect(_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                ::send(_fd, request.data(), request.size(), MSG_NOSIGNAL) ==
                    static_cast<ssize_t>(request.size());
    }
    ~RawConnection() { ::close(_fd); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool sent() const { return _sent; }

    // Runs the event loop, which the sandbox shares, until a whole reply has come, the
    // connection has ended or the time is up.
    Ending receive(int milliseconds = 10000) {
        std::optional<Ending> ended;
        test::spinUntil(
            [&] {
                if (ended) {  // spinUntil asks once more after the end
                    return true;
                }
                char chunk[65536];
                while (::poll(&_poll, 1, 0) > 0) {
                    const ssize_t got = ::recv(_fd, chunk, sizeof chunk, MSG_DONTWAIT);
                    if (got > 0) {
                        _bytes.append(chunk, static_cast<std::size_t>(got));
                    } else if (got == 0) {
                        ended = Ending::Closed;
                        return true;
                    } else if (errno == ECONNRESET) {
                        ended = Ending::Reset;
                        return true;
                    } else if (errno == EAGAIN) {
                        break;
                    } else {
                        ADD_FAILURE() << "recv failed: " << std::strerror(errno);
                        return true;
                    }
                }
                return parseReply(_bytes).has_value();
            },
            milliseconds);
        return ended.value_or(Ending::StillOpen);
    }

    const std::string& bytes() const { return _bytes; }

private:
    int _fd;
    bool _sent = false;
    pollfd _poll{_fd, POLLIN, 0};
    std::string _bytes;
};

struct HttpReply {
    int status = 0;
    QByteArray body;
};

class SandboxServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        port = server.listenOnLoopback();
        ASSERT_NE(port, 0);
    }

    HttpReply http(const QByteArray& method, const std::string& target, const Headers& headers = {},
                   const std::string& body = "") {
        QNetworkRequest request(
            QUrl(QString::fromStdString("http://127.0.0.1:" + std::to_string(port) + target)));
        for (const auto& [name, value] : headers) {
            request.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
        }
        std::unique_ptr<QNetworkReply> reply(
            body.empty()
                ? network.sendCustomRequest(request, method)
                : network.sendCustomRequest(request, method, QByteArray::fromStdString(body)));
        EXPECT_TRUE(test::spinUntil([&] { return reply->isFinished(); }));
        return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                reply->readAll()};
    }

    // A control request; the reply is JSON whatever its status.
    std::pair<int, nlohmann::json> control(const QByteArray& method, const std::string& body = "",
                                           const std::string& contentType = "application/json") {
        const HttpReply reply =
            http(method, "/sandbox/faults", {{"Content-Type", contentType}}, body);
        return {reply.status, nlohmann::json::parse(reply.body.toStdString(), nullptr, false)};
    }

    base::QtClock clock;
    sandbox::SandboxServer server{clock, {"prefix-", "-suffix", "signature secret"}};
    quint16 port = 0;
    QNetworkAccessManager network;
};

Fault withConnection(Fault::Connection connection) {
    Fault fault;
    fault.connection = connection;
    return fault;
}

TEST_F(SandboxServerTest, ConnectionFaultsEndTheExchangeEachInItsOwnWay) {
    struct Case {
        const char* name;
        Fault::Connection connection;
        Ending ending;
        bool replied;
    };
    const Case cases[] = {
        {"reply", Fault::Connection::Reply, Ending::StillOpen, true},
        {"orderly close", Fault::Connection::Close, Ending::Closed, false},
        {"reset", Fault::Connection::Reset, Ending::Reset, false},
        {"silent", Fault::Connection::Silent, Ending::StillOpen, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.setFault("myself", withConnection(c.connection));
        RawConnection connection(port, kMyselfRequest);
        ASSERT_TRUE(connection.sent());
        // Long enough for the sandbox to act on the request, short for one that never will.
        EXPECT_EQ(connection.receive(c.ending == Ending::StillOpen && !c.replied ? 300 : 10000),
                  c.ending);
        EXPECT_EQ(parseReply(connection.bytes()).has_value(), c.replied) << connection.bytes();
        if (!c.replied) {
            EXPECT_EQ(connection.bytes(), "");
        }
    }
    EXPECT_EQ(server.requests().size(), std::size(cases));
}

TEST_F(SandboxServerTest, ReplyFaultsCarryTheirStatusHeadersAndBody) {
    const std::string location = "/sandbox/redirected?from=%2Frest%2Fapi%2F2%2Fmyself";
    enum class Padding { None, Text, Nested };
    struct Case {
        const char* name;
        Fault fault;
        int status;
        std::string location;   // "" when there must be none
        std::string setCookie;  // "" when there must be none
        std::size_t bodyBytes;  // 0 when any size will do
        Padding padding;
        bool normalMembers;  // the reply's own members are there besides the padding
    };
    Fault redirect;
    redirect.redirect = true;
    Fault temporaryRedirect = redirect;
    temporaryRedirect.status = 307;
    Fault cookie;
    cookie.setCookie = true;
    Fault hugeByDefault;
    hugeByDefault.body = Fault::Body::Huge;
    Fault hugeOfThreeMegabytes = hugeByDefault;
    hugeOfThreeMegabytes.bodyBytes = 3'000'000;
    Fault failingHuge = hugeOfThreeMegabytes;
    failingHuge.status = 500;
    Fault nested;
    nested.body = Fault::Body::DeeplyNested;
    const std::string session = "kestro_sandbox_session=sandbox-fault-7f3a; Path=/";
    const Case cases[] = {
        {"redirect", redirect, 302, location, "", 0, Padding::None, false},
        {"redirect with its status", temporaryRedirect, 307, location, "", 0, Padding::None, false},
        {"cookie", cookie, 200, "", session, 0, Padding::None, true},
        {"huge by default", hugeByDefault, 200, "", "", 32 * 1024 * 1024, Padding::Text, true},
        {"huge of a given size", hugeOfThreeMegabytes, 200, "", "", 3'000'000, Padding::Text, true},
        {"huge with a status", failingHuge, 500, "", "", 3'000'000, Padding::Text, false},
        {"deeply nested", nested, 200, "", "", 0, Padding::Nested, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.setFault("myself", c.fault);
        RawConnection connection(port, kMyselfRequest);
        ASSERT_TRUE(connection.sent());
        EXPECT_EQ(connection.receive(), Ending::StillOpen);
        const auto reply = parseReply(connection.bytes());
        ASSERT_TRUE(reply.has_value()) << connection.bytes().substr(0, 300);
        EXPECT_EQ(reply->status, c.status);
        EXPECT_EQ(reply->header("location"), c.location);
        EXPECT_EQ(reply->header("set-cookie"), c.setCookie);
        if (c.bodyBytes > 0) {
            EXPECT_EQ(reply->body.size(), c.bodyBytes);
        }

        std::string body = reply->body;
        if (c.padding == Padding::Text) {
            const auto rest = withoutTextPadding(body);
            ASSERT_TRUE(rest.has_value()) << body.substr(0, 300);
            body = *rest;
        }
        nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
        ASSERT_TRUE(parsed.is_object()) << body.substr(0, 300);
        if (c.padding == Padding::Nested) {
            int depth = 0;
            for (const nlohmann::json* node = &parsed["sandbox_padding"]; node->is_array();
                 node = &node->front()) {
                ++depth;
                if (node->empty()) {
                    break;
                }
            }
            EXPECT_EQ(depth, 100'000);
            parsed.erase("sandbox_padding");
        }
        EXPECT_FALSE(parsed.contains("sandbox_padding"));
        EXPECT_EQ(parsed.contains("emailAddress"), c.normalMembers) << parsed;
    }
}

TEST_F(SandboxServerTest, FaultSetThroughTheControlEndpointActsUntilCleared) {
    const std::string bearer = "Bearer x";
    struct Case {
        const char* endpoint;
        QByteArray method;
        std::string target;
        Headers headers;
        std::string body;
        int normalStatus;
    };
    const Case cases[] = {
        {"myself", "GET", "/rest/api/2/myself", {{"Authorization", bearer}}, "", 200},
        {"search",
         "GET",
         "/rest/api/2/search?maxResults=10&jql=resolution%20%3D%20Unresolved%20AND%20assignee%"
         "20in%20(currentUser())",
         {{"Authorization", bearer}},
         "",
         200},
        {"worklog",
         "POST",
         "/rest/api/2/issue/KT-101/worklog/",
         {{"Authorization", bearer}, {"Content-Type", "application/json"}},
         R"({"author":{"emailAddress":"a@b.c"},"comment":"c","timeSpentSeconds":"60"})",
         201},
        {"worklogs",
         "GET",
         "/rest/api/2/issue/KT-101/worklog",
         {{"Authorization", bearer}},
         "",
         200},
        {"register",
         "POST",
         "/api/user/register/",
         {{"Content-Type", "application/json"}},
         R"({"username":"a@b.c","password":"not derived"})",
         400},
        {"login",
         "POST",
         "/api/user/login/",
         {{"Content-Type", "application/json"}},
         R"({"username":"a@b.c","password":"x"})",
         401},
        {"ping", "POST", "/api/tracker/ping/", {{"Content-Type", "application/json"}}, "{}", 401},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.endpoint);
        const std::string endpoint = c.endpoint;
        ASSERT_EQ(http(c.method, c.target, c.headers, c.body).status, c.normalStatus);

        const auto [setStatus, set] = control("POST", R"({")" + endpoint + R"(":{"status":418}})");
        EXPECT_EQ(setStatus, 200);
        EXPECT_EQ(set[endpoint]["status"], 418);
        EXPECT_EQ(set.size(), 1u);
        const HttpReply faulty = http(c.method, c.target, c.headers, c.body);
        EXPECT_EQ(faulty.status, 418);
        EXPECT_EQ(faulty.body, R"({"detail":"Sandbox fault"})");

        const auto [clearStatus, cleared] = control("POST", R"({")" + endpoint + R"(":null})");
        EXPECT_EQ(clearStatus, 200);
        EXPECT_EQ(cleared, nlohmann::json::object());
        EXPECT_EQ(http(c.method, c.target, c.headers, c.body).status, c.normalStatus);
    }
}

TEST_F(SandboxServerTest, ControlEndpointAndCppCallsReachTheSameFaults) {
    Fault everything;
    everything.status = 503;
    everything.body = Fault::Body::Huge;
    everything.bodyBytes = 1'048'576;
    everything.delayMs = 250;
    everything.connection = Fault::Connection::Reset;
    everything.redirect = true;
    everything.setCookie = true;
    everything.handled = false;
    const nlohmann::json everythingJson = {
        {"status", 503},         {"body", "huge"},   {"body_bytes", 1'048'576}, {"delay_ms", 250},
        {"connection", "reset"}, {"redirect", true}, {"set_cookie", true},      {"handled", false}};
    server.setFault("myself", everything);
    EXPECT_EQ(control("GET"), std::pair(200, nlohmann::json{{"myself", everythingJson}}));
    EXPECT_EQ(server.state()["faults"], (nlohmann::json{{"myself", everythingJson}}));

    // PUT and POST alike change the endpoints named and leave the others; members left
    // out keep their defaults, and a fault that changes nothing is none.
    const auto [putStatus, put] = control(
        "PUT", nlohmann::json{{"ping", everythingJson}, {"login", {{"delay_ms", 0}}}}.dump());
    EXPECT_EQ(putStatus, 200);
    EXPECT_EQ(put, (nlohmann::json{{"myself", everythingJson}, {"ping", everythingJson}}));
    ASSERT_EQ(server.faults().count("ping"), 1u);
    EXPECT_EQ(server.faults().at("ping"), everything);
    EXPECT_EQ(server.faults().count("login"), 0u);

    const auto [postStatus, post] = control("POST", R"({"search":{"connection":"silent"}})");
    EXPECT_EQ(postStatus, 200);
    EXPECT_EQ(post.size(), 3u);
    EXPECT_EQ(server.faults().at("search"), withConnection(Fault::Connection::Silent));

    server.clearFault("myself");
    EXPECT_EQ(control("GET").second.size(), 2u);
    EXPECT_EQ(control("DELETE"), std::pair(200, nlohmann::json::object()));
    EXPECT_TRUE(server.faults().empty());
}

TEST_F(SandboxServerTest, MalformedControlRequestsAreRefusedAndChangeNothing) {
    struct Case {
        const char* name;
        QByteArray method;
        std::string contentType;
        std::string body;
        int status;
        std::string error;  // a part of the error the sender is told
    };
    const std::string json = "application/json";
    const Case cases[] = {
        {"not JSON", "POST", json, R"({"myself":)", 400, "not JSON"},
        {"not UTF-8", "POST", json, "{\"myself\xff\":null}", 400, "not JSON"},
        {"an array", "PUT", json, R"([{"myself":null}])", 400, "object of endpoint names"},
        {"unknown endpoint", "POST", json, R"({"pong":{}})", 400, R"(Unknown endpoint "pong")"},
        {"fault not an object", "POST", json, R"({"myself":503})", 400,
         R"(fault of "myself" must be an object or null)"},
        {"misspelt member", "POST", json, R"({"myself":{"delay":5}})", 400,
         R"(Unknown member "delay")"},
        {"status above the range", "POST", json, R"({"myself":{"status":600}})", 400,
         R"("myself".status must be a whole number from 100 to 599)"},
        {"status below the range", "POST", json, R"({"myself":{"status":99}})", 400,
         "from 100 to 599"},
        {"status with a fraction", "POST", json, R"({"myself":{"status":503.5}})", 400,
         "from 100 to 599"},
        {"status as text", "POST", json, R"({"myself":{"status":"503"}})", 400, "from 100 to 599"},
        {"unknown body", "POST", json, R"({"myself":{"body":"HUGE"}})", 400,
         R"("myself".body must be one of)"},
        {"unknown connection", "POST", json, R"({"myself":{"connection":"drop"}})", 400,
         R"("myself".connection must be one of ["reply","close","reset","silent"])"},
        {"negative delay", "POST", json, R"({"myself":{"delay_ms":-1}})", 400,
         R"("myself".delay_ms must be a whole number from 0)"},
        {"delay beyond int", "POST", json, R"({"myself":{"delay_ms":2147483648}})", 400,
         "from 0 to 2147483647"},
        {"empty huge body", "POST", json, R"({"myself":{"body_bytes":0}})", 400,
         "from 1 to 268435456"},
        {"huge body beyond the limit", "POST", json, R"({"myself":{"body_bytes":268435457}})", 400,
         "from 1 to 268435456"},
        {"redirect as text", "POST", json, R"({"myself":{"redirect":"yes"}})", 400,
         R"("myself".redirect must be true or false)"},
        {"handled as text", "POST", json, R"({"worklog":{"handled":"no"}})", 400,
         R"("worklog".handled must be true or false, not "no")"},
        {"handled as a number", "POST", json, R"({"worklog":{"handled":0}})", 400,
         R"("worklog".handled must be true or false, not 0)"},
        {"handled as null", "POST", json, R"({"worklog":{"handled":null}})", 400,
         R"("worklog".handled must be true or false, not null)"},
        {"one good and one bad endpoint", "POST", json,
         R"({"ping":{"status":500},"search":{"connection":"drop"}})", 400,
         R"("search".connection)"},
        {"not sent as JSON", "POST", "text/plain", R"({"ping":{"status":500}})", 415,
         "Content-Type: application/json"},
        {"method without a meaning", "PATCH", json, R"({"ping":{"status":500}})", 405,
         "Use GET, PUT, POST or DELETE"},
    };
    server.setFault("myself", withConnection(Fault::Connection::Close));
    const auto before = server.faults();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [status, reply] = control(c.method, c.body, c.contentType);
        EXPECT_EQ(status, c.status);
        ASSERT_TRUE(reply.is_object() && reply.contains("error") && reply["error"].is_string())
            << reply;
        EXPECT_NE(reply["error"].get<std::string>().find(c.error), std::string::npos) << reply;
        EXPECT_EQ(server.faults(), before);
    }
}

TEST_F(SandboxServerTest, RedirectPointsToASandboxPathThatShowsAClientFollowedIt) {
    Fault redirect;
    redirect.redirect = true;
    server.setFault("myself", redirect);
    RawConnection redirected(port, kMyselfRequest);
    ASSERT_TRUE(redirected.sent());
    redirected.receive();
    const auto moved = parseReply(redirected.bytes());
    ASSERT_TRUE(moved.has_value());
    const std::string location = moved->header("location");
    ASSERT_EQ(location.rfind("/sandbox/", 0), 0u) << location;

    // What a client that follows redirects would do next.
    RawConnection following(port, "GET " + location + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    ASSERT_TRUE(following.sent());
    EXPECT_EQ(following.receive(), Ending::StillOpen);
    const auto arrived = parseReply(following.bytes());
    ASSERT_TRUE(arrived.has_value());
    EXPECT_EQ(arrived->status, 200);
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[1].target, "/sandbox/redirected?from=%2Frest%2Fapi%2F2%2Fmyself");
}

TEST_F(SandboxServerTest, RecordsWhetherAClientSendsTheFaultsCookieBack) {
    Fault cookie;
    cookie.setCookie = true;
    server.setFault("myself", cookie);
    // QNetworkAccessManager keeps cookies unless told not to: the behaviour to catch.
    EXPECT_EQ(http("GET", "/rest/api/2/myself", {{"Authorization", "Bearer x"}}).status, 200);
    server.clearFaults();
    EXPECT_EQ(http("GET", "/rest/api/2/search", {{"Authorization", "Bearer x"}}).status, 400);
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[0].header("Cookie"), "");
    EXPECT_EQ(server.requests()[1].header("Cookie"), "kestro_sandbox_session=sandbox-fault-7f3a");
}

TEST_F(SandboxServerTest, PageOffersAControlForEveryEndpointBodyAndConnection) {
    const HttpReply page = http("GET", "/");
    ASSERT_EQ(page.status, 200);
    const std::string html = page.body.toStdString();
    const std::string open = R"(<script id="fault-choices" type="application/json">)";
    const auto start = html.find(open);
    ASSERT_NE(start, std::string::npos);
    const auto end = html.find("</script>", start);
    const nlohmann::json choices =
        nlohmann::json::parse(html.substr(start + open.size(), end - start - open.size()));
    nlohmann::json endpoints = nlohmann::json::array();
    for (const auto& endpoint : choices["endpoints"]) {
        endpoints.push_back(endpoint["name"]);
    }
    EXPECT_EQ(endpoints, (nlohmann::json{"myself", "search", "worklog", "worklogs", "register",
                                         "login", "ping"}));
    EXPECT_EQ(choices["bodies"], (nlohmann::json{"normal", "not_json", "latin1_without_charset",
                                                 "malformed_utf8", "huge", "deeply_nested"}));
    EXPECT_EQ(choices["connections"], (nlohmann::json{"reply", "close", "reset", "silent"}));
    // Everything the page shows arrives from outside; it goes in as text only.
    EXPECT_EQ(html.find("innerHTML"), std::string::npos);
}

// What an outbox reads back after a booking whose outcome it does not know. The sandbox's
// clock is virtual so that the instants are known to the microsecond.
TEST_F(SandboxServerTest, WorklogListShowsEachPostedWorklogAsJiraDoes) {
    using namespace std::chrono;
    const base::Instant first(sys_days(year(2026) / December / 16) + hours(10) + minutes(15) +
                              seconds(30) + microseconds(123'456));
    test::VirtualClock jiraClock(first);
    sandbox::SandboxServer jira(jiraClock, {"prefix-", "-suffix", "signature secret"});
    port = jira.listenOnLoopback();
    ASSERT_NE(port, 0);
    const Headers bearer = {{"Authorization", "Bearer x"}, {"Content-Type", "application/json"}};

    const HttpReply posted = http("POST", kWorklogPath, bearer, kWorklogBody);
    ASSERT_EQ(posted.status, 201) << posted.body.toStdString();
    jiraClock.advance(milliseconds(90'500));
    // Seconds as a number, a start given with another offset and the path without its
    // slash, all of which Jira takes.
    const HttpReply givenStart =
        http("POST", kWorklogListPath, bearer,
             R"({"author":{"emailAddress":"ivan.petrov@kestro.example"},"comment":"Earlier",)"
             R"("timeSpentSeconds":90,"started":"2026-12-16T13:00:00.250+0300"})");
    ASSERT_EQ(givenStart.status, 201) << givenStart.body.toStdString();
    ASSERT_EQ(http("POST", "/rest/api/2/issue/KT-102/worklog/", bearer, kWorklogBody).status, 201);

    const HttpReply listed = http("GET", kWorklogListPath, bearer);
    ASSERT_EQ(listed.status, 200);
    nlohmann::json list = nlohmann::json::parse(listed.body.toStdString());
    EXPECT_EQ(list["startAt"], 0);
    EXPECT_EQ(list["maxResults"], 2);
    EXPECT_EQ(list["total"], 2);
    ASSERT_EQ(list["worklogs"].size(), 2u) << list;
    EXPECT_EQ(http("GET", kWorklogListPath + "/", bearer).body, listed.body);
    // Pages, as a busy issue gives them.
    struct Page {
        const char* query;
        int startAt;
        int maxResults;
        std::vector<std::size_t> worklogs;
    };
    const Page pages[] = {
        {"?startAt=0&maxResults=1", 0, 1, {0}},     {"?startAt=1", 1, 2, {1}},
        {"?maxResults=5&startAt=1", 1, 5, {1}},     {"?startAt=7", 2, 2, {}},
        {"?startAt=-1&maxResults=x", 0, 2, {0, 1}},
    };
    for (const Page& p : pages) {
        SCOPED_TRACE(p.query);
        const auto page = nlohmann::json::parse(
            http("GET", kWorklogListPath + p.query, bearer).body.toStdString());
        EXPECT_EQ(page["startAt"], p.startAt);
        EXPECT_EQ(page["maxResults"], p.maxResults);
        EXPECT_EQ(page["total"], 2);
        nlohmann::json expected = nlohmann::json::array();
        for (const std::size_t i : p.worklogs) {
            expected.push_back(list["worklogs"][i]);
        }
        EXPECT_EQ(page["worklogs"], expected);
    }

    nlohmann::json booked = list["worklogs"][0];
    EXPECT_TRUE(booked["id"].is_string()) << booked;
    EXPECT_NE(booked["id"], list["worklogs"][1]["id"]);
    EXPECT_TRUE(booked["issueId"].is_string()) << booked;
    // Jira names the token's owner as it stores the address, whatever the body said.
    EXPECT_EQ(booked["author"]["emailAddress"], "Ivan.Petrov@Kestro.Example");
    EXPECT_EQ(booked["author"]["name"], "ipetrov");
    EXPECT_EQ(booked["author"]["displayName"], "Иван Петров");
    EXPECT_EQ(booked["comment"], "Booked");
    EXPECT_TRUE(booked["timeSpentSeconds"].is_number_integer()) << booked;
    EXPECT_EQ(booked["timeSpentSeconds"], 3600);
    // Without a start of its own, a worklog starts when it arrived, to the millisecond.
    EXPECT_EQ(booked["started"], "2026-12-16T10:15:30.123+0000");
    EXPECT_EQ(jiraInstant(booked["started"]), std::chrono::floor<milliseconds>(first));
    EXPECT_EQ(booked["created"], booked["started"]);
    EXPECT_EQ(booked["updated"], booked["started"]);
    EXPECT_EQ(nlohmann::json::parse(posted.body.toStdString()), booked);

    nlohmann::json earlier = list["worklogs"][1];
    EXPECT_EQ(earlier["timeSpentSeconds"], 90);
    EXPECT_EQ(earlier["started"], "2026-12-16T10:00:00.250+0000");
    EXPECT_EQ(earlier["created"], "2026-12-16T10:17:00.623+0000");
    EXPECT_EQ(jiraInstant(earlier["created"]),
              std::chrono::floor<milliseconds>(first + milliseconds(90'500)));
    EXPECT_EQ(nlohmann::json::parse(givenStart.body.toStdString()), earlier);

    // The page's state keeps its members as they were, the body's own values among them.
    nlohmann::json state = jira.state()["worklogs"][0];
    EXPECT_EQ(state["at"], "2026-12-16T10:15:30+00:00");
    EXPECT_EQ(state["issue"], "KT-101");
    EXPECT_EQ(state["author"], "ivan.petrov@kestro.example");
    EXPECT_EQ(state["timeSpentSeconds"], "3600");
    EXPECT_EQ(state["comment"], "Booked");
    EXPECT_EQ(state["id"], booked["id"]);
    EXPECT_EQ(state["started"], booked["started"]);
}

TEST_F(SandboxServerTest, WorklogListRefusesUnknownIssuesAndForeignTokens) {
    server.requireJiraToken("right");
    const Headers right = {{"Authorization", "Bearer right"}};
    const Headers wrong = {{"Authorization", "Bearer wrong"}};
    const HttpReply unknown = http("GET", "/rest/api/2/issue/KT-999/worklog", right);
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(nlohmann::json::parse(unknown.body.toStdString(), nullptr, false),
              (nlohmann::json{{"errorMessages", {"Issue Does Not Exist"}}}));

    const HttpReply refused = http("GET", kWorklogListPath, wrong);
    EXPECT_EQ(refused.status, 401);
    EXPECT_EQ(refused.body, http("GET", "/rest/api/2/myself", wrong).body);
    Headers wrongJson = wrong;
    wrongJson.emplace_back("Content-Type", "application/json");
    EXPECT_EQ(http("POST", kWorklogPath, wrongJson, kWorklogBody).status, 401);
    EXPECT_EQ(http("GET", kWorklogListPath, right).body,
              R"({"maxResults":0,"startAt":0,"total":0,"worklogs":[]})");
}

TEST_F(SandboxServerTest, MalformedWorklogsAreRefusedAndNotRecorded) {
    const Headers bearer = {{"Authorization", "Bearer x"}, {"Content-Type", "application/json"}};
    const auto withMembers = [](const std::string& members) {
        return R"({"author":{"emailAddress":"a@b.c"},"comment":"c",)" + members + "}";
    };
    const std::string cases[] = {
        withMembers(R"("timeSpentSeconds":"abc")"),
        withMembers(R"("timeSpentSeconds":"99999999999999999999")"),
        withMembers(R"("timeSpentSeconds":"60s")"),
        withMembers(R"("timeSpentSeconds":"0")"),
        withMembers(R"("timeSpentSeconds":-60)"),
        withMembers(R"("timeSpentSeconds":1.5)"),
        withMembers(R"("timeSpentSeconds":true)"),
        withMembers(R"("other":"60")"),
        withMembers(R"("timeSpentSeconds":"60","started":"2026-12-16 10:15:30")"),
        withMembers(R"("timeSpentSeconds":"60","started":"2026-12-16T10:15:30.000Z")"),
        withMembers(R"("timeSpentSeconds":"60","started":"2026-13-16T10:15:30.000+0000")"),
        withMembers(R"("timeSpentSeconds":"60","started":1797416130000)"),
        R"({"comment":"c","timeSpentSeconds":"60"})",
    };
    for (const std::string& body : cases) {
        SCOPED_TRACE(body);
        EXPECT_EQ(http("POST", kWorklogPath, bearer, body).status, 400);
    }
    EXPECT_TRUE(server.state()["worklogs"].empty()) << server.state()["worklogs"];
    EXPECT_EQ(http("POST", kWorklogPath, bearer, withMembers(R"("timeSpentSeconds":"60")")).status,
              201);
}

// Each way a booking can fail, set by hand through the control endpoint: what the client
// is left with, and whether Jira booked it all the same.
TEST_F(SandboxServerTest, WorklogFaultsActOnTheRequestOrNotAsTheySay) {
    struct Case {
        const char* fault;
        Ending ending;
        int status;  // 0 when no reply comes
        bool recorded;
    };
    const Case cases[] = {
        {R"({})", Ending::StillOpen, 201, true},
        {R"({"status":503})", Ending::StillOpen, 503, true},
        {R"({"status":503,"handled":false})", Ending::StillOpen, 503, false},
        {R"({"status":500,"handled":false})", Ending::StillOpen, 500, false},
        {R"({"handled":false})", Ending::StillOpen, 503, false},
        {R"({"status":401,"handled":false})", Ending::StillOpen, 401, false},
        {R"({"connection":"reset"})", Ending::Reset, 0, true},
        {R"({"connection":"close"})", Ending::Closed, 0, true},
        {R"({"connection":"silent"})", Ending::StillOpen, 0, true},
        {R"({"connection":"reset","handled":false})", Ending::Reset, 0, false},
        {R"({"connection":"close","handled":false})", Ending::Closed, 0, false},
        {R"({"connection":"silent","handled":false})", Ending::StillOpen, 0, false},
    };
    const Headers bearer = {{"Authorization", "Bearer x"}};
    const auto listed = [&] {
        const HttpReply list = http("GET", kWorklogListPath, bearer);
        return nlohmann::json::parse(list.body.toStdString(), nullptr, false)["total"];
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        const auto [setStatus, set] =
            control("POST", std::string(R"({"worklog":)") + c.fault + "}");
        ASSERT_EQ(setStatus, 200) << set;
        const nlohmann::json before = listed();
        const std::size_t arrived = server.requests().size();

        RawConnection connection(port, worklogRequest(kWorklogBody));
        ASSERT_TRUE(connection.sent());
        // Long enough for the sandbox to act on the request, short for one that never will.
        EXPECT_EQ(connection.receive(c.ending == Ending::StillOpen && c.status == 0 ? 300 : 10000),
                  c.ending);
        const auto reply = parseReply(connection.bytes());
        EXPECT_EQ(reply ? reply->status : 0, c.status) << connection.bytes();

        ASSERT_EQ(server.requests().size(), arrived + 1);
        EXPECT_EQ(server.requests().back().target, kWorklogPath);
        EXPECT_EQ(server.requests().back().body, kWorklogBody);
        EXPECT_EQ(control("POST", R"({"worklog":null})").second, nlohmann::json::object());
        EXPECT_EQ(listed(), before.get<int>() + (c.recorded ? 1 : 0));
    }
}

TEST_F(SandboxServerTest, RegistrationNotHandledRegistersNobody) {
    const std::string email = "a@b.c";
    const std::string password =
        QCryptographicHash::hash("prefix-a@b.c-suffix", QCryptographicHash::Sha1)
            .toHex()
            .toUpper()
            .toStdString();
    const std::string body = R"({"username":")" + email + R"(","password":")" + password + "\"}";
    const Headers json = {{"Content-Type", "application/json"}};
    Fault notHandled;
    notHandled.handled = false;
    server.setFault("register", notHandled);
    EXPECT_EQ(http("POST", "/api/user/register/", json, body).status, 503);
    EXPECT_TRUE(server.state()["users"].empty());

    server.clearFaults();
    EXPECT_EQ(http("POST", "/api/user/register/", json, body).status, 201);
    EXPECT_EQ(server.state()["users"], nlohmann::json::array({email}));
}

}  // namespace
}  // namespace kestro
