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
    enum class Connection {
        Reply,
        Close,   // orderly close (FIN) after the request, no reply
        Reset,   // TCP reset after the request, no reply
        Silent,  // the request is read and never answered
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
    {"register", "POST /api/user/register/"},
    {"login", "POST /api/user/login/"},
    {"ping", "POST /api/tracker/ping/"},
};

// A fault in its JSON form, every member present:
// {"status": 503 | null, "body": "normal", "body_bytes": 33554432, "delay_ms": 0,
//  "connection": "reply", "redirect": false, "set_cookie": false}
nlohmann::json faultToJson(const Fault& fault);

// The changes a control request asks for: endpoint → its new fault, or nullopt to clear it.
using FaultChanges = std::map<std::string, std::optional<Fault>>;

// Reads a control request's body: a JSON object of endpoint names, each with a fault
// (members left out keep their defaults) or null. On anything malformed, the error
// names what is wrong and nothing is to be changed.
std::variant<FaultChanges, std::string> parseFaultChanges(const std::string& body);

// The endpoints and the names of the body and connection kinds, for the page's controls.
nlohmann::json faultChoices();

}  // namespace kestro::sandbox
