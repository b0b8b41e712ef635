#pragma once

#include <string>

namespace kestro::app::remote {

// Where the two servers are and the secrets shared with the tracker server. Fixed for a
// build (the application's entry point fills them from the build settings); tests point
// them at their own server.
struct RemoteSettings {
    std::string jiraBaseUrl;     // an origin: scheme and host, no trailing slash
    std::string trackerBaseUrl;  // an origin: scheme and host, no trailing slash
    std::string passwordPrefix;
    std::string passwordSuffix;
    std::string signatureSecret;
};

}  // namespace kestro::app::remote
