/*
 * Checks the tracker protocol's pure functions: the password derived from an e-mail address, the
 * signature over an activity report, the JSON bodies sent, and the random device identifier
 * together with how its generator is seeded. Digests are compared as exact hex strings, bodies as
 * exact bytes, and the identifier's randomness by a fixed-seed frequency test.
 */
#include "app/remote/tracker_protocol.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "base/utf8.h"
#include "tests/support/test_secrets.h"

namespace kestro::app::remote {
namespace {

// The expected digests were computed with sha1sum and sha256sum on the exact inputs.
using test::kPasswordPrefix;
using test::kPasswordSuffix;
using test::kSignatureSecret;

// The prefix, the address and the suffix are concatenated and hashed with SHA-1, giving 40
// upper-case hex digits; an empty address still yields a digest.
TEST(TrackerProtocol, PasswordIsTheUpperCaseSha1OfPrefixEmailSuffix) {
    struct Case {
        const char* email;
        const char* password;
    };
    const Case cases[] = {
        {"ivan.petrov@kestro.example", "921718FF6EAB76D3003E9F4B024597D63745DE21"},
        {"", "EC823A35335747F67E6F33EF6CA56864839E13B4"},
        {"иван@пример.рф", "C55C0D82A9F817F80B488512BF2B4F3DA2168DD5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.email);
        EXPECT_EQ(derivePassword(kPasswordPrefix, c.email, kPasswordSuffix), c.password);
    }
}

// The result is 64 lower-case hex digits; in the last case the process name is made valid UTF-8
// before signing, so the signature covers the replaced text.
TEST(TrackerProtocol, SignatureIsTheLowerCaseSha256OfTheReportFieldsAndSecret) {
    struct Case {
        const char* name;
        const char* email;
        const char* macaddr;
        std::string processName;
        const char* task;
        const char* sig;
    };
    const Case cases[] = {
        {"Cyrillic process and a task", "ivan.petrov@kestro.example", "AaBbCcDd12345678",
         "Проводник", "KT-42", "e3e31fb56a1166b9e78299a076441c661bd4ea379eeca135dd1366b8df0a2048"},
        {"no task chosen yet", "ivan.petrov@kestro.example", "AaBbCcDd12345678", "chrome.exe", "",
         "8536441ad11e5957bd03ca009e00a9fef9abc1562201a95e46db49a5f2e22369"},
        {"every field empty", "", "", "", "",
         "2734e35a8fcb9a5ce7a72ea57d03605f4b837b2a2ffe89e6f1cfe2f35d7ecbc0"},
        {"invalid bytes replaced where they entered", "ivan.petrov@kestro.example",
         "AaBbCcDd12345678", base::toValidUtf8("bad\xff"), "tool",
         "2ba84008ced42abd7f27edaf6e2d36fbb941cd7f4d57dba5975f705e6ebcd8f3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(signActivity(c.email, c.macaddr, c.processName, c.task, kSignatureSecret), c.sig);
    }
}

// Members come in a fixed order with no spaces, client_version is added by the body itself between
// is_idle and sig, and a quote in a value is escaped.
TEST(TrackerProtocol, BodiesAreCompactOrderedUtf8) {
    EXPECT_EQ(credentialsBody("ivan@kestro.example", "ABC"),
              R"({"username":"ivan@kestro.example","password":"ABC"})");
    EXPECT_EQ(activityReportBody({.processName = "Проводник",
                                  .jiraTaskName = "",
                                  .isIdle = false,
                                  .sig = "ab12",
                                  .macaddr = "AaBb"}),
              "{\"process_name\":\"\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB2\xD0\xBE\xD0\xB4\xD0\xBD\xD0\xB8"
              "\xD0\xBA\",\"jira_task_name\":\"\",\"is_idle\":false,\"client_version\":\"1.0.0\","
              "\"sig\":\"ab12\",\"macaddr\":\"AaBb\"}");
    EXPECT_EQ(
        activityReportBody({.processName = "x\"y",
                            .jiraTaskName = "KT-1",
                            .isIdle = true,
                            .sig = "",
                            .macaddr = ""}),
        R"({"process_name":"x\"y","jira_task_name":"KT-1","is_idle":true,"client_version":"1.0.0","sig":"","macaddr":""})");
}

TEST(TrackerProtocol, BodyWithInvalidBytesNeverThrows) {
    std::string body;
    EXPECT_NO_THROW(body = activityReportBody({.processName = "bad\xff\xfe name",
                                               .jiraTaskName = "\xc3",
                                               .isIdle = false,
                                               .sig = "",
                                               .macaddr = ""}));
    // Invalid bytes come out as U+FFFD (EF BF BD) instead of making the JSON writer throw.
    EXPECT_NE(body.find("bad\xEF\xBF\xBD"), std::string::npos) << body;
}

TEST(TrackerProtocol, DeviceIdentifierDrawsSixteenCharactersUniformlyFromTheAlphabet) {
    // A fixed seed makes every run draw the same identifiers, so the frequency test cannot fail at
    // random.
    std::mt19937_64 random(20261215);
    std::map<char, int> seen;
    constexpr int kDraws = 4000;
    for (int i = 0; i < kDraws; ++i) {
        const std::string id = randomDeviceId(random);
        ASSERT_EQ(id.size(), 16u);
        for (char c : id) {
            ASSERT_NE(kDeviceIdAlphabet.find(c), std::string_view::npos) << c;
            ++seen[c];
        }
    }
    // All 62 characters of the alphabet must appear among the 64000 drawn.
    ASSERT_EQ(seen.size(), 62u) << "some characters never occur";
    // Chi-square with 61 degrees of freedom: 100 is beyond the 0.1% tail.
    const double expected = kDraws * 16.0 / 62.0;
    double chiSquare = 0;
    for (const auto& [c, n] : seen) {
        chiSquare += (n - expected) * (n - expected) / expected;
    }
    EXPECT_LT(chiSquare, 100.0);

    std::mt19937_64 other(1);
    // Two successive identifiers from the same generator must differ.
    EXPECT_NE(randomDeviceId(other), randomDeviceId(other));
}

// Stands in for the platform's entropy: counts the draws and can differ in one of them.
struct CountingEntropy {
    // draws starts at 1 on the first call, so 0 never matches and no draw is changed.
    std::uint32_t changedDraw = 0;  // 1-based; 0 changes none
    std::uint32_t draws = 0;
    std::uint32_t operator()() {
        ++draws;
        return draws == changedDraw ? 0xFFFFFFFFu : 12345u;
    }
};

// 62^16 is about 4.8e28, roughly 2^95, far more than a single 32-bit draw can seed; at least 8
// draws give 256 bits.
TEST(TrackerProtocol, GeneratorIsSeededWithFarMoreThanOneDrawOfEntropy) {
    CountingEntropy entropy;
    std::mt19937_64 reference = seededGenerator(entropy);
    EXPECT_GE(entropy.draws, 8u) << "62^16 identifiers need more than a 32-bit seed";
    const std::string referenceId = randomDeviceId(reference);
    // Every draw reaches the seed: identifiers differ when any one of them does.
    for (std::uint32_t draw = 1; draw <= entropy.draws; ++draw) {
        SCOPED_TRACE(draw);
        CountingEntropy changed{draw};
        std::mt19937_64 generator = seededGenerator(changed);
        EXPECT_NE(randomDeviceId(generator), referenceId);
    }
}

}  // namespace
}  // namespace kestro::app::remote
