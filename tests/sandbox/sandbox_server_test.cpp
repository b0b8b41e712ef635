// The sandbox's server over real loopback sockets: its faults switched in C++ and through
// the control endpoint as a person would, the bytes and connection endings a client has
// to survive, what it records of each request, and its page.
#include <gtest/gtest.h>

#include <QByteArray>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "tests/sandbox/sandbox_server_fixture.h"

namespace kestro::sandbox_test {
namespace {

using sandbox::Fault;

// A whole request for the myself endpoint with a bearer token, ended by the blank line that closes
// the headers, so the sandbox can act on it without waiting for a body.
const std::string kMyselfRequest =
    "GET /rest/api/2/myself HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer x\r\n\r\n";

// A huge body without its leading padding member, which must be one run of 'x'. Checked
// without a JSON parser, which takes most of a minute over 32 MB under the sanitizers.
std::optional<std::string> withoutTextPadding(const std::string& body) {
    // The exact prefix a text-padded body must start with: the padding is its first member and a
    // JSON string.
    const std::string open = R"({"sandbox_padding":")";
    // rfind with a start of 0 only compares at the front, so this is a prefix test that never
    // scans the whole 32 MB body.
    if (body.rfind(open, 0) != 0) {
        return std::nullopt;
    }
    // Skips the run of 'x' after the prefix; end lands on the first other character, and a run of
    // no 'x' at all also passes when a quote follows directly.
    const auto end = body.find_first_not_of('x', open.size());
    // npos means the body is nothing but padding with no closing quote; any character other than a
    // quote means the padding held something besides 'x'.
    if (end == std::string::npos || body[end] != '"') {
        return std::nullopt;
    }
    // Trace: {"sandbox_padding":"xxx","a":1} leaves ,"a":1} here, the comma goes below, and
    // {"a":1} is returned; a body of only padding gives {}.
    std::string rest = body.substr(end + 1);
    if (rest.rfind(',', 0) == 0) {
        rest.erase(0, 1);
    }
    return "{" + rest;
}

// A default Fault with only its connection changed, the same value the control endpoint should
// build from a JSON fault that names only "connection".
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
    // Only the Reply case sends bytes back; the other three end the exchange or hold it open
    // without writing a single byte.
    const Case cases[] = {
        {"reply", Fault::Connection::Reply, Ending::StillOpen, true},
        {"orderly close", Fault::Connection::Close, Ending::Closed, false},
        {"reset", Fault::Connection::Reset, Ending::Reset, false},
        {"silent", Fault::Connection::Silent, Ending::StillOpen, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same server and port serve every case; the myself fault is set anew before each
        // request.
        server.setFault("myself", withConnection(c.connection));
        RawConnection connection(port, kMyselfRequest);
        ASSERT_TRUE(connection.sent());
        // Long enough for the sandbox to act on the request, short for one that never will.
        EXPECT_EQ(connection.receive(c.ending == Ending::StillOpen && !c.replied ? 300 : 10000),
                  c.ending);
        // The parsed reply shows whether a whole HTTP reply arrived; the bytes are printed when it
        // is not as expected.
        EXPECT_EQ(parseReply(connection.bytes()).has_value(), c.replied) << connection.bytes();
        if (!c.replied) {
            // Not even a partial status line may arrive when the fault suppresses the reply.
            EXPECT_EQ(connection.bytes(), "");
        }
    }
    // Each request is recorded even when the sandbox closed, reset or ignored it, so four cases
    // give four records.
    EXPECT_EQ(server.requests().size(), std::size(cases));
}

TEST_F(SandboxServerTest, ReplyFaultsCarryTheirStatusHeadersAndBody) {
    // The redirect target carries the original path percent-encoded in its query: %2F stands for
    // each '/', giving /rest/api/2/myself.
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
    // Each fault is a copy of a simpler one with a single member changed; temporaryRedirect keeps
    // redirect true and adds status 307.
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
    // The whole Set-Cookie value, attribute included, must match byte for byte.
    const std::string session = "kestro_sandbox_session=sandbox-fault-7f3a; Path=/";
    // The huge default is 32 MiB, 33,554,432 bytes; the redirect and the failing huge reply must
    // not carry the endpoint's own members.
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
        // StillOpen here means receive stopped because a whole reply parsed while the connection
        // stayed open, not because it ended.
        EXPECT_EQ(connection.receive(), Ending::StillOpen);
        const auto reply = parseReply(connection.bytes());
        // Only the first 300 bytes are printed, since a huge body would flood the test log.
        ASSERT_TRUE(reply.has_value()) << connection.bytes().substr(0, 300);
        EXPECT_EQ(reply->status, c.status);
        EXPECT_EQ(reply->header("location"), c.location);
        EXPECT_EQ(reply->header("set-cookie"), c.setCookie);
        if (c.bodyBytes > 0) {
            EXPECT_EQ(reply->body.size(), c.bodyBytes);
        }

        std::string body = reply->body;
        // The text padding is cut out by hand before parsing, so the JSON parser only sees the
        // short remainder.
        if (c.padding == Padding::Text) {
            const auto rest = withoutTextPadding(body);
            ASSERT_TRUE(rest.has_value()) << body.substr(0, 300);
            body = *rest;
        }
        // With exceptions turned off the parser returns a discarded value on bad input, which
        // fails the is_object check instead of throwing.
        nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
        ASSERT_TRUE(parsed.is_object()) << body.substr(0, 300);
        if (c.padding == Padding::Nested) {
            int depth = 0;
            // Walks down the first element of each array; [[[]]] counts 3, stopping at the empty
            // innermost array because front() must not be called on an empty one.
            for (const nlohmann::json* node = &parsed["sandbox_padding"]; node->is_array();
                 node = &node->front()) {
                ++depth;
                if (node->empty()) {
                    break;
                }
            }
            // The nested padding must be exactly 100,000 arrays deep.
            EXPECT_EQ(depth, 100'000);
            // Erased so the check below treats every case alike.
            parsed.erase("sandbox_padding");
        }
        // After stripping, no second padding member may remain, and in the cases without padding
        // none may have been added.
        EXPECT_FALSE(parsed.contains("sandbox_padding"));
        // emailAddress stands for the endpoint's normal reply members; they must be present
        // exactly when normalMembers says so.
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
    // normalStatus is what the sandbox gives these exact requests with no fault, 400 or 401 for
    // the account endpoints, so a 418 can only come from the fault.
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
        // ASSERT stops the test if the baseline is already wrong, since every later check compares
        // against it.
        ASSERT_EQ(http(c.method, c.target, c.headers, c.body).status, c.normalStatus);

        // Built as text: for "search" the body is {"search":{"status":418}}.
        const auto [setStatus, set] = control("POST", R"({")" + endpoint + R"(":{"status":418}})");
        EXPECT_EQ(setStatus, 200);
        EXPECT_EQ(set[endpoint]["status"], 418);
        // The reply lists every fault in force; a size of 1 shows that the previous case's fault
        // was cleared.
        EXPECT_EQ(set.size(), 1u);
        const HttpReply faulty = http(c.method, c.target, c.headers, c.body);
        EXPECT_EQ(faulty.status, 418);
        // A status fault with a normal body replaces the endpoint's reply with this fixed JSON.
        EXPECT_EQ(faulty.body, R"({"detail":"Sandbox fault"})");

        // A null fault clears that endpoint; the reply, the whole table, is then empty.
        const auto [clearStatus, cleared] = control("POST", R"({")" + endpoint + R"(":null})");
        EXPECT_EQ(clearStatus, 200);
        EXPECT_EQ(cleared, nlohmann::json::object());
        EXPECT_EQ(http(c.method, c.target, c.headers, c.body).status, c.normalStatus);
    }
}

TEST_F(SandboxServerTest, ControlEndpointAndCppCallsReachTheSameFaults) {
    // Every member is moved off its default so any member lost between C++ and JSON shows.
    Fault everything;
    everything.status = 503;
    everything.body = Fault::Body::Huge;
    everything.bodyBytes = 1'048'576;
    everything.delayMs = 250;
    everything.connection = Fault::Connection::Reset;
    everything.redirect = true;
    everything.setCookie = true;
    everything.handled = false;
    // JSON names are snake_case, and GET lists every member, handled_after_ms 0 included, not only
    // those that differ from the default.
    const nlohmann::json everythingJson = {
        {"status", 503},      {"body", "huge"},        {"body_bytes", 1'048'576},
        {"delay_ms", 250},    {"connection", "reset"}, {"redirect", true},
        {"set_cookie", true}, {"handled", false},      {"handled_after_ms", 0}};
    server.setFault("myself", everything);
    EXPECT_EQ(control("GET"), std::pair(200, nlohmann::json{{"myself", everythingJson}}));
    // server.state() exposes the same table under "faults" as the control endpoint's GET.
    EXPECT_EQ(server.state()["faults"], (nlohmann::json{{"myself", everythingJson}}));

    // PUT and POST alike change the endpoints named and leave the others; members left
    // out keep their defaults, and a fault that changes nothing is none.
    const auto [putStatus, put] = control(
        "PUT", nlohmann::json{{"ping", everythingJson}, {"login", {{"delay_ms", 0}}}}.dump());
    EXPECT_EQ(putStatus, 200);
    EXPECT_EQ(put, (nlohmann::json{{"myself", everythingJson}, {"ping", everythingJson}}));
    // ASSERT before at(), which would throw out_of_range on a missing key.
    ASSERT_EQ(server.faults().count("ping"), 1u);
    EXPECT_EQ(server.faults().at("ping"), everything);
    EXPECT_EQ(server.faults().count("login"), 0u);

    // POST adds search beside myself and ping, hence three.
    const auto [postStatus, post] = control("POST", R"({"search":{"connection":"silent"}})");
    EXPECT_EQ(postStatus, 200);
    EXPECT_EQ(post.size(), 3u);
    // Members left out take their defaults, so the stored fault equals withConnection.
    EXPECT_EQ(server.faults().at("search"), withConnection(Fault::Connection::Silent));

    // Acted on later, which only a handled request can be.
    Fault later = everything;
    later.handled = true;
    later.handledAfterMs = 40'000;
    nlohmann::json laterJson = everythingJson;
    laterJson["handled"] = true;
    laterJson["handled_after_ms"] = 40'000;
    const auto [laterStatus, laterSet] =
        control("POST", nlohmann::json{{"worklog", laterJson}}.dump());
    EXPECT_EQ(laterStatus, 200);
    EXPECT_EQ(laterSet["worklog"], laterJson);
    EXPECT_EQ(server.faults().at("worklog"), later);
    // Cleared and set again from C++ so the GET below shows the C++ path yields the same JSON the
    // control endpoint accepted.
    server.clearFault("worklog");
    server.setFault("worklog", later);
    EXPECT_EQ(control("GET").second["worklog"], laterJson);
    Fault contradictory = later;
    contradictory.handled = false;
    // handledAfterMs with handled false is refused with invalid_argument, as is a negative delay
    // below.
    EXPECT_THROW(server.setFault("worklog", contradictory), std::invalid_argument);
    Fault negative;
    negative.handledAfterMs = -1;
    EXPECT_THROW(server.setFault("ping", negative), std::invalid_argument);
    // Neither refused setFault changed what was stored.
    EXPECT_EQ(server.faults().at("worklog"), later);
    EXPECT_EQ(server.faults().at("ping"), everything);
    server.clearFault("worklog");

    server.clearFault("myself");
    // Only ping and search are left after clearing myself.
    EXPECT_EQ(control("GET").second.size(), 2u);
    // DELETE clears every fault at once and answers with the empty table.
    EXPECT_EQ(control("DELETE"), std::pair(200, nlohmann::json::object()));
    EXPECT_TRUE(server.faults().empty());
}

TEST_F(SandboxServerTest, MalformedControlRequestsAreRefusedAndChangeNothing) {
    // Sent with POST as JSON and refused with 400, unless a case says otherwise.
    struct Case {
        const char* name;
        std::string body;
        // Matched as a substring of the error text, so a case can pin a whole message or only its
        // distinctive part.
        std::string error;  // a part of the error the sender is told
        // Defaults used by every case that does not name its own method, content type and status.
        QByteArray method = "POST";
        std::string contentType = "application/json";
        int status = 400;
    };
    const Case cases[] = {
        {"not JSON", R"({"myself":)", "not JSON"},
        {"not UTF-8", "{\"myself\xff\":null}", "not JSON"},
        {"an array", R"([{"myself":null}])", "object of endpoint names", "PUT"},
        {"unknown endpoint", R"({"pong":{}})", R"(Unknown endpoint "pong")"},
        {"fault not an object", R"({"myself":503})",
         R"(fault of "myself" must be an object or null)"},
        {"misspelt member", R"({"myself":{"delay":5}})", R"(Unknown member "delay")"},
        {"status above the range", R"({"myself":{"status":600}})",
         R"("myself".status must be a whole number from 100 to 599)"},
        {"status below the range", R"({"myself":{"status":99}})", "from 100 to 599"},
        {"status with a fraction", R"({"myself":{"status":503.5}})", "from 100 to 599"},
        {"status as text", R"({"myself":{"status":"503"}})", "from 100 to 599"},
        {"unknown body", R"({"myself":{"body":"HUGE"}})", R"("myself".body must be one of)"},
        {"unknown connection", R"({"myself":{"connection":"drop"}})",
         R"("myself".connection must be one of ["reply","close","reset","silent"])"},
        {"negative delay", R"({"myself":{"delay_ms":-1}})",
         R"("myself".delay_ms must be a whole number from 0)"},
        {"delay beyond int", R"({"myself":{"delay_ms":2147483648}})", "from 0 to 2147483647"},
        {"empty huge body", R"({"myself":{"body_bytes":0}})", "from 1 to 268435456"},
        {"huge body beyond the limit", R"({"myself":{"body_bytes":268435457}})",
         "from 1 to 268435456"},
        {"redirect as text", R"({"myself":{"redirect":"yes"}})",
         R"("myself".redirect must be true or false)"},
        {"handled as text", R"({"worklog":{"handled":"no"}})",
         R"("worklog".handled must be true or false, not "no")"},
        {"handled as a number", R"({"worklog":{"handled":0}})",
         R"("worklog".handled must be true or false, not 0)"},
        {"handled as null", R"({"worklog":{"handled":null}})",
         R"("worklog".handled must be true or false, not null)"},
        {"negative handled_after_ms", R"({"worklog":{"handled_after_ms":-1}})",
         R"("worklog".handled_after_ms must be a whole number from 0 to 2147483647, not -1)"},
        {"handled_after_ms beyond int", R"({"worklog":{"handled_after_ms":2147483648}})",
         "from 0 to 2147483647"},
        {"handled_after_ms as text", R"({"worklog":{"handled_after_ms":"40000"}})",
         R"("worklog".handled_after_ms must be a whole number)"},
        {"handled_after_ms with a fraction", R"({"worklog":{"handled_after_ms":0.5}})",
         R"("worklog".handled_after_ms must be a whole number)"},
        {"handled later and never", R"({"worklog":{"handled_after_ms":40000,"handled":false}})",
         R"(The fault of "worklog": handled_after_ms 40000 acts on the request later, and )"
         R"(handled false says it is never acted on)"},
        {"one good and one bad endpoint",
         R"({"ping":{"status":500},"search":{"connection":"drop"}})", R"("search".connection)"},
        {"not sent as JSON", R"({"ping":{"status":500}})", "Content-Type: application/json", "POST",
         "text/plain", 415},
        {"method without a meaning", R"({"ping":{"status":500}})", "Use GET, PUT, POST or DELETE",
         "PATCH", "application/json", 405},
    };
    // A fault set beforehand, so a refused request that wrongly cleared or replaced the table
    // would change a non-empty snapshot.
    server.setFault("myself", withConnection(Fault::Connection::Close));
    // A copy, compared after every case.
    const auto before = server.faults();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every refusal must still be a JSON object with a string "error".
        const auto [status, reply] = control(c.method, c.body, c.contentType);
        EXPECT_EQ(status, c.status);
        ASSERT_TRUE(reply.is_object() && reply.contains("error") && reply["error"].is_string())
            << reply;
        EXPECT_NE(reply["error"].get<std::string>().find(c.error), std::string::npos) << reply;
        // The case with one good and one bad endpoint shows the change is all or nothing: ping's
        // valid fault is not applied either.
        EXPECT_EQ(server.faults(), before);
    }
}

TEST_F(SandboxServerTest, RedirectPointsToASandboxPathThatShowsAClientFollowedIt) {
    Fault redirect;
    redirect.redirect = true;
    server.setFault("myself", redirect);
    RawConnection redirected(port, kMyselfRequest);
    ASSERT_TRUE(redirected.sent());
    // The ending is not checked here; only the reply's Location matters.
    redirected.receive();
    const auto moved = parseReply(redirected.bytes());
    ASSERT_TRUE(moved.has_value());
    const std::string location = moved->header("location");
    // Location must be a path under /sandbox/ on this same server, not an absolute URL elsewhere.
    ASSERT_EQ(location.rfind("/sandbox/", 0), 0u) << location;

    // What a client that follows redirects would do next.
    RawConnection following(port, "GET " + location + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    ASSERT_TRUE(following.sent());
    // A request without Authorization still gets a 200 on this path.
    EXPECT_EQ(following.receive(), Ending::StillOpen);
    const auto arrived = parseReply(following.bytes());
    ASSERT_TRUE(arrived.has_value());
    EXPECT_EQ(arrived->status, 200);
    // Both the redirected request and the followed one are recorded, the second with the Location
    // target verbatim.
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[1].target, "/sandbox/redirected?from=%2Frest%2Fapi%2F2%2Fmyself");
}

TEST_F(SandboxServerTest, RecordsWhetherAClientSendsTheFaultsCookieBack) {
    Fault cookie;
    cookie.setCookie = true;
    server.setFault("myself", cookie);
    // QNetworkAccessManager keeps cookies unless told not to: the behaviour to catch.
    EXPECT_EQ(http("GET", "/rest/api/2/myself", {{"Authorization", "Bearer x"}}).status, 200);
    // Clearing the faults lets the second request reach the plain endpoint; its status only shows
    // the sandbox's normal answer to this bare search.
    server.clearFaults();
    EXPECT_EQ(http("GET", "/rest/api/2/search", {{"Authorization", "Bearer x"}}).status, 400);
    ASSERT_EQ(server.requests().size(), 2u);
    // The first request went out before any cookie existed; the second returns only name=value,
    // without the Path attribute.
    EXPECT_EQ(server.requests()[0].header("Cookie"), "");
    EXPECT_EQ(server.requests()[1].header("Cookie"), "kestro_sandbox_session=sandbox-fault-7f3a");
}

TEST_F(SandboxServerTest, PageOffersAControlForEveryEndpointBodyAndConnection) {
    const HttpReply page = http("GET", "/");
    ASSERT_EQ(page.status, 200);
    const std::string html = page.body.toStdString();
    // The choices the page offers are embedded as JSON inside this script element.
    const std::string open = R"(<script id="fault-choices" type="application/json">)";
    const auto start = html.find(open);
    ASSERT_NE(start, std::string::npos);
    const auto end = html.find("</script>", start);
    // The JSON lies between the end of the opening tag and the next </script>.
    const nlohmann::json choices =
        nlohmann::json::parse(html.substr(start + open.size(), end - start - open.size()));
    nlohmann::json endpoints = nlohmann::json::array();
    // Only each endpoint's name is compared, in the page's order.
    for (const auto& endpoint : choices["endpoints"]) {
        endpoints.push_back(endpoint["name"]);
    }
    EXPECT_EQ(endpoints, (nlohmann::json{"myself", "search", "worklog", "worklogs", "register",
                                         "login", "ping"}));
    EXPECT_EQ(choices["bodies"], (nlohmann::json{"normal", "not_json", "latin1_without_charset",
                                                 "malformed_utf8", "huge", "deeply_nested"}));
    EXPECT_EQ(choices["connections"], (nlohmann::json{"reply", "close", "reset", "silent"}));
    // Its form reads and sets every member of a fault.
    const nlohmann::json members = sandbox::faultToJson(Fault{});
    for (const auto& [member, value] : members.items()) {
        SCOPED_TRACE(member);
        EXPECT_NE(html.find("controls." + member), std::string::npos);
    }
    // Everything the page shows arrives from outside; it goes in as text only.
    EXPECT_EQ(html.find("innerHTML"), std::string::npos);
}

}  // namespace
}  // namespace kestro::sandbox_test
