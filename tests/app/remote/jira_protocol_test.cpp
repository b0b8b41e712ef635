/*
 * Checks the pure functions that build and read what is exchanged with Jira: the worklog body,
 * timestamps in Jira's form with the user's offset, the comparison of a reply's user with the
 * signed-in account, and issue paths and browser links. Issue keys are percent-encoded into a
 * single path segment, so no key can add a segment, query or fragment, and keys that still cannot
 * name an issue throw InvalidIssueKey. Each test is a table of inputs and the exact text or answer
 * expected.
 */
#include "app/remote/jira_protocol.h"

#include <gtest/gtest.h>

#include <QUrl>

namespace kestro::app::remote {
namespace {

using namespace std::chrono_literals;

// The seconds go out as the JSON string "3600", not a number, and the body is compact, its members
// in the fixed order author, comment, timeSpentSeconds, started.
TEST(JiraProtocol, WorklogBodyCarriesTheSecondsAsAStringTheCommentInUtf8AndTheStart) {
    // The members before "started" are the bytes Jira has always been sent.
    EXPECT_EQ(
        worklogBody("ivan@kestro.example", 3600, "2026-12-16T10:15:30.000+0300"),
        "{\"author\":{\"emailAddress\":\"ivan@kestro.example\"},\"comment\":\"\xD0\xA1\xD0\xBE"
        "\xD0\xB7\xD0\xB4\xD0\xB0\xD0\xBD\xD0\xBE \xD0\xB0\xD0\xB2\xD1\x82\xD0\xBE\xD0\xBC"
        "\xD0\xB0\xD1\x82\xD0\xB8\xD1\x87\xD0\xB5\xD1\x81\xD0\xBA\xD0\xB8 \xD1\x81 \xD0\xBF"
        "\xD0\xBE\xD0\xBC\xD0\xBE\xD1\x89\xD1\x8C\xD1\x8E Kestro Time Tracker\","
        "\"timeSpentSeconds\":\"3600\",\"started\":\"2026-12-16T10:15:30.000+0300\"}");
}

// jiraTime cuts the time to milliseconds (.123456 s becomes .123), moves it by the offset and
// writes the offset as ±hhmm: with -8h, 07:15:30 becomes 23:15:30 of the previous day, and with
// 5h45 it becomes 13:00:30.
TEST(JiraProtocol, StartsAreWrittenInJirasFormWithTheUsersOffsetAndReadBackAsTheSameInstant) {
    // 2026-12-16 07:15:30.123456 UTC
    const base::Instant at =
        base::Instant(std::chrono::sys_days(std::chrono::year(2026) / 12 / 16)) + 7h + 15min + 30s +
        123456us;
    struct Case {
        base::Microseconds offset;
        const char* text;
    };
    // The last case shows that the offset's stray 17 s are dropped from the clock time as well:
    // 07:15:30 plus 2:30 gives 09:45:30.
    const Case cases[] = {
        {3h, "2026-12-16T10:15:30.123+0300"},
        {0h, "2026-12-16T07:15:30.123+0000"},
        {-8h, "2026-12-15T23:15:30.123-0800"},
        {5h + 45min, "2026-12-16T13:00:30.123+0545"},
        {-(3h + 30min), "2026-12-16T03:45:30.123-0330"},
        // An offset with seconds (a zone's local mean time) is written to its minute.
        {2h + 30min + 17s, "2026-12-16T09:45:30.123+0230"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(jiraTime(at, c.offset), c.text);
        // Only whole-minute offsets read back to the same instant, since a dropped second would
        // shift it; the instant read back is the original floored to the millisecond.
        if (c.offset % 1min == 0us) {
            EXPECT_EQ(parseJiraTime(jiraTime(at, c.offset)),
                      std::optional(std::chrono::floor<std::chrono::milliseconds>(at)));
        }
    }
}

// Where both sides have a name (a missing name is taken from "key"), the names alone decide,
// ignoring case; otherwise the addresses decide, also ignoring case; each case is checked in both
// argument orders, so the answer does not depend on which side is which.
TEST(JiraProtocol, AnAccountIsItsUserNameWhereBothHaveOneElseItsAddress) {
    const JiraAccount ivan{"ipetrov", "ivan@kestro.example"};
    struct Case {
        const char* name;
        nlohmann::json user;
        bool same;
    };
    const Case cases[] = {
        {"the same, as Jira keeps the case",
         {{"name", "IPetrov"}, {"emailAddress", "Ivan@Kestro.Example"}},
         true},
        {"the key when there is no name", {{"key", "ipetrov"}}, true},
        {"the name alone decides where both have one",
         {{"name", "ipetrov"}, {"emailAddress", "ivan.new@kestro.example"}},
         true},
        {"another user of the same address",
         {{"name", "olga"}, {"emailAddress", "ivan@kestro.example"}},
         false},
        {"the address alone where one has no name",
         {{"emailAddress", "IVAN@kestro.example"}},
         true},
        {"another address", {{"emailAddress", "olga@kestro.example"}}, false},
        {"nobody", nlohmann::json::object(), false},
        {"not a user", "ipetrov", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sameJiraAccount(jiraAccountOf(c.user), ivan), c.same);
        EXPECT_EQ(sameJiraAccount(ivan, jiraAccountOf(c.user)), c.same);
    }
    // Two empty accounts are not the same account, so a reply with no usable user never matches.
    EXPECT_FALSE(sameJiraAccount(JiraAccount{}, JiraAccount{}));
    // Where both "name" and "key" are present, the name is used.
    EXPECT_EQ(jiraAccountOf({{"name", "ipetrov"}, {"key", "JIRAUSER1"}}).name, "ipetrov");
}

// The key is percent-encoded, dots and slashes too, so "../.." stays inside one segment and cannot
// climb the path; non-ASCII keys are encoded as their UTF-8 bytes.
TEST(JiraProtocol, IssueKeyIsOnePathSegment) {
    struct Case {
        const char* key;
        const char* path;
    };
    const Case cases[] = {
        {"KT-42", "/rest/api/2/issue/KT-42/worklog/"},
        {"../../admin", "/rest/api/2/issue/%2E%2E%2F%2E%2E%2Fadmin/worklog/"},
        {"...", "/rest/api/2/issue/%2E%2E%2E/worklog/"},
        {"A B?x=1#f", "/rest/api/2/issue/A%20B%3Fx%3D1%23f/worklog/"},
        {"ЗАДАЧА-1", "/rest/api/2/issue/%D0%97%D0%90%D0%94%D0%90%D0%A7%D0%90-1/worklog/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(worklogPath(c.key), c.path);
    }
    // The list: the first page as Jira's own address, a later one by its start.
    EXPECT_EQ(worklogListPath("A B?x=1#f"), "/rest/api/2/issue/A%20B%3Fx%3D1%23f/worklog");
    // The list path has no trailing slash and takes a page's start only as a startAt query.
    EXPECT_EQ(worklogListPath("KT-42", 1000), "/rest/api/2/issue/KT-42/worklog?startAt=1000");
}

// The two builders refuse different keys: the worklog path refuses the empty key, "." and "..",
// and two-character keys that begin with a dot, while the browser link refuses only the first
// three; ".ab" and "..x" pass both.
TEST(JiraProtocol, KeysThatCannotNameAnIssueAreRefused) {
    struct Case {
        const char* key;
        bool worklogRefused;
        bool linkRefused;
    };
    // Qt drops a segment of a dot and one more character inside a path, not at its end.
    const Case cases[] = {
        {"", true, true},      {".", true, true},      {"..", true, true},    {".x", true, false},
        {".1", true, false},   {". ", true, false},    {".ab", false, false}, {"a.", false, false},
        {"..x", false, false}, {"KT-1", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        if (c.worklogRefused) {
            EXPECT_THROW((void)worklogPath(c.key), InvalidIssueKey);
        } else {
            EXPECT_NO_THROW((void)worklogPath(c.key));
        }
        if (c.linkRefused) {
            EXPECT_THROW((void)issuePageUrl("https://jira.example.com", c.key), InvalidIssueKey);
        } else {
            EXPECT_NO_THROW((void)issuePageUrl("https://jira.example.com", c.key));
        }
    }
}

// What the browser is given is the URL as Qt reads it, dot segments resolved.
TEST(JiraProtocol, IssueLinksOpenTheIssuePageWhateverTheKey) {
    // The keys include dot segments, an already-encoded pair of dots, a query and a fragment;
    // after strict parsing and path normalisation the path must still read "/browse/" plus the
    // key, with no query or fragment.
    for (const char* key : {"KT-42", "...", "../x", "./", "a/../..", "%2E%2E", "?q=1", "#top"}) {
        SCOPED_TRACE(key);
        const QUrl url = QUrl::fromEncoded(
            QByteArray::fromStdString(issuePageUrl("https://jira.example.com", key)),
            QUrl::StrictMode);
        ASSERT_TRUE(url.isValid());
        EXPECT_EQ(url.host(), QStringLiteral("jira.example.com"));
        EXPECT_EQ(url.adjusted(QUrl::NormalizePathSegments).path(),
                  QStringLiteral("/browse/") + QString::fromUtf8(key));
        EXPECT_FALSE(url.hasQuery());
        EXPECT_FALSE(url.hasFragment());
    }
}

// The "@" and "/" are encoded, so the key cannot turn the host into user information or reach
// another host; the token page is a fixed path and query after the given base.
TEST(JiraProtocol, BrowserLinksStayOnTheJiraOrigin) {
    EXPECT_EQ(issuePageUrl("https://jira.example.com", "KT-42"),
              "https://jira.example.com/browse/KT-42");
    EXPECT_EQ(issuePageUrl("https://jira.example.com", "@evil.example/x"),
              "https://jira.example.com/browse/%40evil%2Eexample%2Fx");
    EXPECT_EQ(tokenPageUrl("https://jira.example.com"),
              "https://jira.example.com/secure/ViewProfile.jspa?selectedTab=com.atlassian.pats."
              "pats-plugin:jira-user-personal-access-tokens");
}

}  // namespace
}  // namespace kestro::app::remote
