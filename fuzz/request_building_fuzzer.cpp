// Builds every request the tracker sends from texts taken from the input: an issue key, an
// e-mail address, a process name, a device identifier, a number of seconds. Whatever they
// hold, bodies stay valid JSON carrying exactly those values, digests keep their form, an
// issue key stays one path segment and the console never sees a query.
#include <fuzzer/FuzzedDataProvider.h>

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "app/remote/http_client.h"
#include "app/remote/jira_protocol.h"
#include "app/remote/tracker_protocol.h"
#include "base/utf8.h"
#include "fuzz/invariants.h"
#include "tests/support/test_secrets.h"

namespace {

namespace remote = kestro::app::remote;
using kestro::fuzz::fail;
using kestro::fuzz::require;
using nlohmann::ordered_json;

constexpr std::size_t kMaxTextLength = 64;
const char* const kOrigins[] = {"https://jira.example.com", "http://127.0.0.1:18080"};

bool isHex(std::string_view text, std::size_t length, std::string_view digits) {
    return text.size() == length && text.find_first_not_of(digits) == std::string_view::npos;
}

// Compact JSON whose members, in order, are exactly those expected.
void requireBody(const std::string& body, const ordered_json& expected, std::string_view name) {
    const std::string what(name);
    require(kestro::fuzz::isValidUtf8(body), what + " is not UTF-8");
    ordered_json parsed;
    try {
        parsed = ordered_json::parse(body);
    } catch (const ordered_json::exception& e) {
        fail(what + " is not JSON: " + e.what());
    }
    // ordered_json compares members in order.
    require(parsed == expected, what + " does not hold the members given, in order");
    require(parsed.dump() == body, what + " is not compact");
}

// `url` read as a browser or Qt's network stack reads it stays on `origin`, on the path
// prefix + one segment holding the key + suffix, with no query and no fragment.
void requireOneSegment(const std::string& url, const QUrl& origin, const QString& prefix,
                       const QString& suffix, const std::string& key) {
    const QUrl read = QUrl::fromEncoded(QByteArray::fromStdString(url), QUrl::StrictMode);
    require(read.isValid(), "not a valid URL: " + url);
    const QUrl normalized = read.adjusted(QUrl::NormalizePathSegments);
    require(normalized.scheme() == origin.scheme() && normalized.host() == origin.host() &&
                normalized.port() == origin.port() && normalized.userInfo().isEmpty(),
            "leaves the origin: " + url);
    require(!normalized.hasQuery() && !normalized.hasFragment(), "has a query or fragment: " + url);
    const QString path = normalized.path(QUrl::FullyEncoded);
    require(path.size() > prefix.size() + suffix.size() && path.startsWith(prefix) &&
                path.endsWith(suffix),
            url + " asks for " + path.toStdString());
    const QString segment = path.mid(prefix.size(), path.size() - prefix.size() - suffix.size());
    require(!segment.contains(QLatin1Char('/')), "more than one segment: " + url);
    require(QByteArray::fromPercentEncoding(segment.toLatin1()) == QByteArray::fromStdString(key),
            "the segment is not the key: " + url);
}

// Refused are the keys that name no issue and, for the worklog path, at most those that
// Qt's URL handling may resolve away inside a path: a dot and one more character (".x",
// but not ".)", which stays encoded). Every key that is not refused keeps its segment.
void checkIssueKey(const std::string& key, const std::string& origin) {
    const QString text = QString::fromStdString(key);
    const bool namesNoIssue = key.empty() || key == "." || key == "..";
    const bool mayLoseItsPath = text.startsWith(QLatin1Char('.')) && text.size() <= 2;
    const QUrl originUrl(QString::fromStdString(origin));
    try {
        const std::string page = remote::issuePageUrl(origin, key);
        require(!namesNoIssue, "a link for a key that names no issue was made");
        requireOneSegment(page, originUrl, QStringLiteral("/browse/"), QString(), key);
    } catch (const remote::InvalidIssueKey&) {
        require(namesNoIssue, "the link of a usable key was refused: " + key);
    }
    try {
        const std::string path = remote::worklogPath(key);
        require(!namesNoIssue, "a worklog path for a key that names no issue was made");
        requireOneSegment(origin + path, originUrl, QStringLiteral("/rest/api/2/issue/"),
                          QStringLiteral("/worklog/"), key);
    } catch (const remote::InvalidIssueKey&) {
        require(namesNoIssue || mayLoseItsPath,
                "the worklog path of a usable key was refused: " + key);
    }
}

// What the console may say of a request: the method and the path, nothing after it.
void checkSummary(FuzzedDataProvider& input, const std::string& origin) {
    std::string path = input.ConsumeRandomLengthString(kMaxTextLength);
    std::erase_if(path, [](char c) { return c == '?' || c == '#'; });
    if (!path.empty() && path.front() != '/') {
        path.insert(path.begin(), '/');
    }
    const std::string query = input.ConsumeRandomLengthString(kMaxTextLength);
    const std::string fragment = input.ConsumeRandomLengthString(kMaxTextLength);
    remote::HttpRequest request;
    request.method = input.ConsumeBool() ? "GET" : "POST";
    request.url = origin + path + "?" + query;
    if (input.ConsumeBool()) {
        request.url += "#" + fragment;
    }
    require(request.summary() == request.method + " " + (path.empty() ? "/" : path),
            "the summary of " + request.url + " is " + request.summary());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    // The key and the address come from JSON replies, the process name from the window
    // system through toValidUtf8: all are valid UTF-8 by the time a request is built.
    const std::string key =
        kestro::base::toValidUtf8(input.ConsumeRandomLengthString(kMaxTextLength));
    const std::string email =
        kestro::base::toValidUtf8(input.ConsumeRandomLengthString(kMaxTextLength));
    const std::string processName =
        kestro::base::toValidUtf8(input.ConsumeRandomLengthString(kMaxTextLength));
    const std::string origin = input.PickValueInArray(kOrigins);
    const std::int64_t seconds = input.ConsumeIntegral<std::int64_t>();
    const bool isIdle = input.ConsumeBool();

    // The device identifier is made once from entropy, or read back from the settings file.
    std::string macaddr;
    if (input.ConsumeBool()) {
        auto entropy = [&input] { return input.ConsumeIntegral<std::uint32_t>(); };
        std::mt19937_64 generator = remote::seededGenerator(entropy);
        macaddr = remote::randomDeviceId(generator);
        require(macaddr.size() == remote::kDeviceIdLength &&
                    macaddr.find_first_not_of(remote::kDeviceIdAlphabet) == std::string::npos,
                "a device identifier outside the alphabet: " + macaddr);
    } else {
        macaddr = kestro::base::toValidUtf8(input.ConsumeRandomLengthString(kMaxTextLength));
    }

    const std::string password =
        remote::derivePassword(kestro::test::kPasswordPrefix, email, kestro::test::kPasswordSuffix);
    require(isHex(password, 40, "0123456789ABCDEF"), "password is not 40 upper-case hex digits");
    const std::string signature =
        remote::signActivity(email, macaddr, processName, key, kestro::test::kSignatureSecret);
    require(isHex(signature, 64, "0123456789abcdef"), "signature is not 64 lower-case hex digits");

    requireBody(remote::credentialsBody(email, password),
                {{"username", email}, {"password", password}}, "the credentials body");
    requireBody(remote::activityReportBody({processName, key, isIdle, signature, macaddr}),
                {{"process_name", processName},
                 {"jira_task_name", key},
                 {"is_idle", isIdle},
                 {"client_version", remote::kClientVersion},
                 {"sig", signature},
                 {"macaddr", macaddr}},
                "the activity report");

    requireBody(remote::worklogBody(email, seconds, processName),
                {{"author", {{"emailAddress", email}}},
                 {"comment", remote::kWorklogComment},
                 {"timeSpentSeconds", std::to_string(seconds)},
                 {"started", processName}},
                "the worklog body");

    checkSummary(input, origin);
    checkIssueKey(key, origin);
    return 0;
}
