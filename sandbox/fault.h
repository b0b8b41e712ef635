#pragma once

#include <cstddef>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>

namespace kestro::sandbox {

// What an endpoint does instead of its normal reply. Tests set it from C++; a person
// sets it by hand through the control endpoint or the page, in the JSON form below.
struct Fault {
    enum class Body {
        Normal,
        NotJson,
        Latin1WithoutCharset,
        MalformedUtf8,
        Huge,          // the reply with one string member padding it to bodyBytes
        DeeplyNested,  // the reply with one member of kNestingDepth nested arrays
    };
    // How the exchange ends. Each ends after the request has been read and, unless the
    // fault says it is not handled, acted on: a worklog is then recorded although its
    // reply is lost, as when a connection drops on the way back. A request that never
    // reaches the server cannot be made per endpoint on a shared port: tests send it to a
    // port nothing listens on; by hand, a reset of a request not handled comes closest.
    enum class Connection {
        Reply,
        Close,   // orderly close (FIN), no reply
        Reset,   // TCP reset, no reply
        Silent,  // never answered
    };

    static constexpr std::size_t kDefaultBodyBytes = 32 * 1024 * 1024;
    // A slip of the hand must not make the sandbox take all the machine's memory.
    static constexpr std::size_t kMaxBodyBytes = 256 * 1024 * 1024;
    static constexpr int kNestingDepth = 100'000;

    std::optional<int> status;  // reply with this status (the body says it is a fault)
    Body body = Body::Normal;
    std::size_t bodyBytes = kDefaultBodyBytes;  // the size of a Huge body
    int delayMs = 0;
    Connection connection = Connection::Reply;
    // Answer with a redirect to /sandbox/redirected (302 unless status says otherwise),
    // which a client must not follow.
    bool redirect = false;
    bool setCookie = false;  // add kSessionCookie, which a client must not send back
    // False: the request is recorded as arrived but not acted on (no worklog, report,
    // registration or sign-in comes of it), so that a client can tell an outcome that
    // never happened from one whose reply was lost. Without a status or another
    // connection it is answered 503, which says just that.
    bool handled = true;
    // Above 0: answered as a request not handled is, and acted on this many milliseconds
    // after it arrived, by the sandbox's clock, as a Jira behind a proxy that gave up
    // waiting books the worklog all the same, later than the client's timeout. It cannot
    // go with handled false, which says it is never acted on.
    int handledAfterMs = 0;

    bool operator==(const Fault&) const = default;
};

// The Set-Cookie value of a fault with setCookie.
inline constexpr const char* kSessionCookie = "kestro_sandbox_session=sandbox-fault-7f3a; Path=/";

// The endpoints faults are set for, with the request each one answers.
struct FaultEndpoint {
    const char* name;
    const char* request;
};
inline constexpr FaultEndpoint kFaultEndpoints[] = {
    {"myself", "GET /rest/api/2/myself"},
    {"search", "GET /rest/api/2/search"},
    {"worklog", "POST /rest/api/2/issue/{key}/worklog/"},
    {"worklogs", "GET /rest/api/2/issue/{key}/worklog"},
    {"register", "POST /api/user/register/"},
    {"login", "POST /api/user/login/"},
    {"ping", "POST /api/tracker/ping/"},
};

// A fault in its JSON form, every member present:
// {"status": 503 | null, "body": "normal", "body_bytes": 33554432, "delay_ms": 0,
//  "connection": "reply", "redirect": false, "set_cookie": false, "handled": true,
//  "handled_after_ms": 0}
nlohmann::json faultToJson(const Fault& fault);

// What makes a fault one that cannot be set (members that contradict each other, a
// value out of range), naming the JSON members; nullopt for one that can.
std::optional<std::string> faultProblem(const Fault& fault);

// The changes a control request asks for: endpoint → its new fault, or nullopt to clear it.
using FaultChanges = std::map<std::string, std::optional<Fault>>;

// Reads a control request's body: a JSON object of endpoint names, each with a fault
// (members left out keep their defaults) or null. On anything malformed, the error
// names what is wrong and nothing is to be changed.
std::variant<FaultChanges, std::string> parseFaultChanges(const std::string& body);

// The endpoints and the names of the body and connection kinds, for the page's controls.
nlohmann::json faultChoices();

}  // namespace kestro::sandbox
