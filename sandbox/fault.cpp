#include "sandbox/fault.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace kestro::sandbox {

namespace {

template <typename Enum>
struct Named {
    Enum value;
    const char* name;
};

constexpr Named<Fault::Body> kBodies[] = {
    {Fault::Body::Normal, "normal"},
    {Fault::Body::NotJson, "not_json"},
    {Fault::Body::Latin1WithoutCharset, "latin1_without_charset"},
    {Fault::Body::MalformedUtf8, "malformed_utf8"},
    {Fault::Body::Huge, "huge"},
    {Fault::Body::DeeplyNested, "deeply_nested"},
};

constexpr Named<Fault::Connection> kConnections[] = {
    {Fault::Connection::Reply, "reply"},
    {Fault::Connection::Close, "close"},
    {Fault::Connection::Reset, "reset"},
    {Fault::Connection::Silent, "silent"},
};

// Thrown while reading a control request; its text goes back to the sender as it is.
class Malformed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string quoted(const std::string& text) {
    return nlohmann::json(text).dump();
}

template <typename Enum, std::size_t N>
std::string nameOf(const Named<Enum> (&names)[N], Enum value) {
    const auto it = std::find_if(std::begin(names), std::end(names),
                                 [&](const Named<Enum>& named) { return named.value == value; });
    return it->name;
}

template <typename Enum, std::size_t N>
nlohmann::json allNames(const Named<Enum> (&names)[N]) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& named : names) {
        list.push_back(named.name);
    }
    return list;
}

template <typename Enum, std::size_t N>
Enum valueNamed(const Named<Enum> (&names)[N], const nlohmann::json& value,
                const std::string& where) {
    if (value.is_string()) {
        for (const auto& named : names) {
            if (value == named.name) {
                return named.value;
            }
        }
    }
    throw Malformed(where + " must be one of " + allNames(names).dump() + ", not " + value.dump());
}

std::int64_t wholeNumber(const nlohmann::json& value, const std::string& where, std::int64_t min,
                         std::int64_t max) {
    // nlohmann keeps a number without sign as unsigned; above the signed range it must not
    // be read as signed.
    const bool inRange = value.is_number_unsigned()
                             ? value.get<std::uint64_t>() <= static_cast<std::uint64_t>(max) &&
                                   value.get<std::int64_t>() >= min
                             : value.is_number_integer() && value.get<std::int64_t>() >= min &&
                                   value.get<std::int64_t>() <= max;
    if (inRange) {
        return value.get<std::int64_t>();
    }
    throw Malformed(where + " must be a whole number from " + std::to_string(min) + " to " +
                    std::to_string(max) + ", not " + value.dump());
}

bool flag(const nlohmann::json& value, const std::string& where) {
    if (!value.is_boolean()) {
        throw Malformed(where + " must be true or false, not " + value.dump());
    }
    return value.get<bool>();
}

nlohmann::json memberNames() {
    const nlohmann::json normal = faultToJson(Fault{});
    nlohmann::json names = nlohmann::json::array();
    for (const auto& [member, value] : normal.items()) {
        names.push_back(member);
    }
    return names;
}

Fault readFault(const std::string& endpoint, const nlohmann::json& description) {
    if (!description.is_object()) {
        throw Malformed("The fault of " + quoted(endpoint) + " must be an object or null, not " +
                        description.dump());
    }
    Fault fault;
    for (const auto& [member, value] : description.items()) {
        const std::string where = quoted(endpoint) + "." + member;
        if (member == "status") {
            if (!value.is_null()) {
                fault.status = static_cast<int>(wholeNumber(value, where, 100, 599));
            }
        } else if (member == "body") {
            fault.body = valueNamed(kBodies, value, where);
        } else if (member == "body_bytes") {
            fault.bodyBytes =
                static_cast<std::size_t>(wholeNumber(value, where, 1, Fault::kMaxBodyBytes));
        } else if (member == "delay_ms") {
            fault.delayMs =
                static_cast<int>(wholeNumber(value, where, 0, std::numeric_limits<int>::max()));
        } else if (member == "connection") {
            fault.connection = valueNamed(kConnections, value, where);
        } else if (member == "redirect") {
            fault.redirect = flag(value, where);
        } else if (member == "set_cookie") {
            fault.setCookie = flag(value, where);
        } else if (member == "handled") {
            fault.handled = flag(value, where);
        } else if (member == "handled_after_ms") {
            fault.handledAfterMs =
                static_cast<int>(wholeNumber(value, where, 0, std::numeric_limits<int>::max()));
        } else {
            throw Malformed("Unknown member " + quoted(member) + " in the fault of " +
                            quoted(endpoint) + "; known: " + memberNames().dump());
        }
    }
    if (const auto problem = faultProblem(fault)) {
        throw Malformed("The fault of " + quoted(endpoint) + ": " + *problem);
    }
    return fault;
}

nlohmann::json endpointNames() {
    nlohmann::json names = nlohmann::json::array();
    for (const auto& endpoint : kFaultEndpoints) {
        names.push_back(endpoint.name);
    }
    return names;
}

}  // namespace

nlohmann::json faultToJson(const Fault& fault) {
    return {{"status", fault.status ? nlohmann::json(*fault.status) : nlohmann::json()},
            {"body", nameOf(kBodies, fault.body)},
            {"body_bytes", fault.bodyBytes},
            {"delay_ms", fault.delayMs},
            {"connection", nameOf(kConnections, fault.connection)},
            {"redirect", fault.redirect},
            {"set_cookie", fault.setCookie},
            {"handled", fault.handled},
            {"handled_after_ms", fault.handledAfterMs}};
}

std::optional<std::string> faultProblem(const Fault& fault) {
    if (fault.handledAfterMs < 0) {
        return "handled_after_ms must be 0 or more, not " + std::to_string(fault.handledAfterMs);
    }
    if (fault.handledAfterMs > 0 && !fault.handled) {
        return "handled_after_ms " + std::to_string(fault.handledAfterMs) +
               " acts on the request later, and handled false says it is never acted on; "
               "give one of them";
    }
    return std::nullopt;
}

std::variant<FaultChanges, std::string> parseFaultChanges(const std::string& body) {
    nlohmann::json request;
    try {
        request = nlohmann::json::parse(body);
    } catch (const nlohmann::json::parse_error& error) {
        return "The body is not JSON (the error is at byte " + std::to_string(error.byte) + ")";
    }
    if (!request.is_object()) {
        return "The body must be an object of endpoint names, not " +
               std::string(request.type_name());
    }
    try {
        FaultChanges changes;
        for (const auto& [endpoint, description] : request.items()) {
            const bool known = std::any_of(
                std::begin(kFaultEndpoints), std::end(kFaultEndpoints),
                [&](const FaultEndpoint& candidate) { return endpoint == candidate.name; });
            if (!known) {
                throw Malformed("Unknown endpoint " + quoted(endpoint) +
                                "; known: " + endpointNames().dump());
            }
            changes[endpoint] = description.is_null()
                                    ? std::nullopt
                                    : std::optional(readFault(endpoint, description));
        }
        return changes;
    } catch (const Malformed& malformed) {
        return std::string(malformed.what());
    }
}

nlohmann::json faultChoices() {
    nlohmann::json endpoints = nlohmann::json::array();
    for (const auto& endpoint : kFaultEndpoints) {
        endpoints.push_back({{"name", endpoint.name}, {"request", endpoint.request}});
    }
    return {{"endpoints", endpoints},
            {"bodies", allNames(kBodies)},
            {"connections", allNames(kConnections)},
            {"default_body_bytes", Fault::kDefaultBodyBytes},
            {"max_body_bytes", Fault::kMaxBodyBytes}};
}

}  // namespace kestro::sandbox
