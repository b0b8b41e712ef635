// The tracker server's stand-in over real loopback sockets: registration, sign-in and
// signed activity reports, with the replies the tracker's client reads.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QRegularExpression>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/sandbox/sandbox_server_fixture.h"

namespace kestro::sandbox_test {
namespace {

using sandbox::Fault;

const std::string kRegister = "/api/user/register/";
const std::string kLogin = "/api/user/login/";
const std::string kPing = "/api/tracker/ping/";
// Copied, never changed, as the base headers of each request; expectReplies appends Authorization
// only to its own copy.
const Headers kJson = {{"Content-Type", "application/json"}};

// The password a client of the fixture's build derives from an address.
std::string derivedPassword(const std::string& email) {
    // SHA-1 of the address between a fixed prefix and suffix, as uppercase hex: always 40
    // characters of 0-9 and A-F, and the same for the same address, so register and sign-in agree.
    return QCryptographicHash::hash(QByteArray::fromStdString("prefix-" + email + "-suffix"),
                                    QCryptographicHash::Sha1)
        .toHex()
        .toUpper()
        .toStdString();
}

// Dumped compact with keys in sorted order, so the body reads {"password":"…","username":"…"}
// whatever the argument order.
std::string credentials(const std::string& email, const std::string& password) {
    return nlohmann::json{{"username", email}, {"password", password}}.dump();
}

TEST_F(SandboxServerTest, RegistrationNotHandledRegistersNobody) {
    const std::string email = "a@b.c";
    const std::string password = derivedPassword(email);
    // Built by hand instead of with credentials(); it is valid JSON only because neither the
    // address nor the hex password holds a quote or backslash.
    const std::string body = R"({"username":")" + email + R"(","password":")" + password + "\"}";
    const Headers json = {{"Content-Type", "application/json"}};
    Fault notHandled;
    notHandled.handled = false;
    server.setFault("register", notHandled);
    EXPECT_EQ(http("POST", "/api/user/register/", json, body).status, 503);
    EXPECT_TRUE(server.state()["users"].empty());

    // With the fault gone, the same body registers, so the refused attempt left nothing behind
    // that would make this a duplicate.
    server.clearFaults();
    EXPECT_EQ(http("POST", "/api/user/register/", json, body).status, 201);
    EXPECT_EQ(server.state()["users"], nlohmann::json::array({email}));
}

// Requests to the tracker stand-in, each checked against the status and body a client
// reads back.
class TrackerStandInTest : public SandboxServerTest {
protected:
    // One row of a table: a label for failures, the request's path and body, and the exact status
    // and body expected back.
    struct Exchange {
        const char* name;
        std::string path;
        std::string body;
        int status;
        std::string reply;
        std::string authorization = "";  // none when empty
    };

    // Rows run in order on one server, so state carries from row to row: a row that registers
    // changes what later rows get.
    void expectReplies(const std::vector<Exchange>& exchanges) {
        for (const Exchange& exchange : exchanges) {
            SCOPED_TRACE(exchange.name);
            // A fresh copy per row, so one row's Authorization header never leaks into the next.
            Headers headers = kJson;
            if (!exchange.authorization.empty()) {
                headers.emplace_back("Authorization", exchange.authorization);
            }
            const HttpReply reply = http("POST", exchange.path, headers, exchange.body);
            EXPECT_EQ(reply.status, exchange.status);
            // Compared as text, byte for byte, so key order and spacing in the reply matter, not
            // just its JSON meaning.
            EXPECT_EQ(reply.body.toStdString(), exchange.reply);
        }
    }
};

// Each refusal with its own status and body, and a second sign-in that gives the token of
// the first.
TEST_F(TrackerStandInTest, RegistrationAndSignInAnswerAsTheTrackerServerDoes) {
    const std::string email = "a@b.c";
    const std::string derived = credentials(email, derivedPassword(email));
    const std::string required = R"({"detail":"username and password are required"})";
    const std::string invalid = R"({"detail":"Invalid credentials"})";
    // The refusals come first and leave no user, which is why the later register gets id 1; a
    // non-string username counts as missing and gets 400, not 401.
    expectReplies({
        {"register without a password", kRegister, R"({"username":"a@b.c"})", 400, required},
        {"register not as JSON", kRegister, "username=a@b.c", 400, required},
        {"register with a password of another build", kRegister, credentials(email, "0000"), 400,
         R"({"password":["This password was not made by a Kestro client."]})"},
        {"sign in before registering", kLogin, derived, 401, invalid},
        {"register", kRegister, derived, 201, R"({"id":1,"username":"a@b.c"})"},
        {"register again", kRegister, derived, 400,
         R"({"username":["A user with that username already exists."]})"},
        {"sign in with another password", kLogin, credentials(email, "0000"), 401, invalid},
        {"sign in with the address as a number", kLogin, R"({"username":1,"password":"0000"})", 400,
         required},
    });
    // The second register was refused, so the address appears once.
    EXPECT_EQ(server.state()["users"], nlohmann::json::array({email}));

    const HttpReply first = http("POST", kLogin, kJson, derived);
    ASSERT_EQ(first.status, 200);
    const nlohmann::json token = nlohmann::json::parse(first.body.toStdString())["token"];
    // Checked before the conversion to QString below, which would throw on a token that is not a
    // string.
    ASSERT_TRUE(token.is_string()) << token;
    // Exactly 40 lowercase hex characters and nothing else, anchored at both ends.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{40}$"))
                    .match(QString::fromStdString(token))
                    .hasMatch())
        << token;
    // Signing in again returns the very same body, hence the same token, rather than a fresh one.
    EXPECT_EQ(http("POST", kLogin, kJson, derived).body, first.body);
}

// Only a report of a signed-in user, whole and signed with the build's secret, is taken,
// and the page shows it as it came.
TEST_F(TrackerStandInTest, ReportsAreTakenOnlyWholeSignedAndFromASignedInUser) {
    const std::string email = "a@b.c";
    const std::string derived = credentials(email, derivedPassword(email));
    // Reports need a registered, signed-in user, so the test gets a real token first.
    ASSERT_EQ(http("POST", kRegister, kJson, derived).status, 201);
    const HttpReply login = http("POST", kLogin, kJson, derived);
    ASSERT_EQ(login.status, 200);
    const std::string token = nlohmann::json::parse(login.body.toStdString())["token"];

    // A non-ASCII process name checks that it is stored as the UTF-8 that was sent.
    nlohmann::json report = {{"process_name", "Проводник"},
                             {"jira_task_name", "KT-101"},
                             {"is_idle", false},
                             {"client_version", "1.0.0"},
                             {"macaddr", "00:11:22:33:44:55"}};
    report["sig"] =
        QCryptographicHash::hash("1.0.0a@b.c00:11:22:33:44:55ПроводникKT-101signature secret",
                                 QCryptographicHash::Sha256)
            .toHex()
            .toStdString();
    // Returns the report with one member replaced but sig untouched, so changing a signed field
    // leaves a stale signature.
    const auto with = [&report](const char* member, const nlohmann::json& value) {
        nlohmann::json changed = report;
        changed[member] = value;
        return changed.dump();
    };
    nlohmann::json withoutMacaddr = report;
    withoutMacaddr.erase("macaddr");
    const std::string invalidToken = R"({"detail":"Invalid token."})";
    const std::string malformed = R"({"detail":"Malformed activity report"})";
    const std::string signedIn = "Token " + token;
    // Only the last row is taken. A missing, unknown or Bearer token is refused even with a sound
    // body; a report without macaddr is called malformed rather than badly signed, and only a
    // changed signed value gets Invalid signature.
    expectReplies({
        {"no token", kPing, report.dump(), 401, invalidToken},
        {"a token of nobody", kPing, report.dump(), 401, invalidToken, "Token 0000"},
        {"the token as Jira takes one", kPing, report.dump(), 401, invalidToken, "Bearer " + token},
        {"not JSON", kPing, "process_name=x", 400, malformed, signedIn},
        {"without its address", kPing, withoutMacaddr.dump(), 400, malformed, signedIn},
        {"idle as text", kPing, with("is_idle", "false"), 400, malformed, signedIn},
        {"signed for another task", kPing, with("jira_task_name", "KT-102"), 400,
         R"({"detail":"Invalid signature"})", signedIn},
        {"whole and signed", kPing, report.dump(), 200, R"({"status":"ok"})", signedIn},
    });
    // Only the last row was stored; the refused ones left no report.
    const nlohmann::json reports = server.state()["reports"];
    ASSERT_EQ(reports.size(), 1u) << reports;
    nlohmann::json taken = reports[0];
    EXPECT_TRUE(taken["at"].is_string()) << taken;
    // The time of receipt differs on each run, so it is checked only as a string and dropped
    // before the exact match.
    taken.erase("at");
    // The stored record names the user from the token, drops sig, adds signature_verified, and
    // keeps the other members as sent; the key order written here does not matter to the
    // comparison.
    EXPECT_EQ(taken, (nlohmann::json{{"user", email},
                                     {"macaddr", "00:11:22:33:44:55"},
                                     {"process_name", "Проводник"},
                                     {"jira_task_name", "KT-101"},
                                     {"is_idle", false},
                                     {"client_version", "1.0.0"},
                                     {"signature_verified", true}}));
}

}  // namespace
}  // namespace kestro::sandbox_test
