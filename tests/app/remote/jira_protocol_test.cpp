#include "app/remote/jira_protocol.h"

#include <gtest/gtest.h>

#include <QUrl>

namespace kestro::app::remote {
namespace {

TEST(JiraProtocol, WorklogBodyCarriesTheSecondsAsAStringAndTheCommentInUtf8) {
    EXPECT_EQ(
        worklogBody("ivan@kestro.example", 3600),
        "{\"author\":{\"emailAddress\":\"ivan@kestro.example\"},\"comment\":\"\xD0\xA1\xD0\xBE"
        "\xD0\xB7\xD0\xB4\xD0\xB0\xD0\xBD\xD0\xBE \xD0\xB0\xD0\xB2\xD1\x82\xD0\xBE\xD0\xBC"
        "\xD0\xB0\xD1\x82\xD0\xB8\xD1\x87\xD0\xB5\xD1\x81\xD0\xBA\xD0\xB8 \xD1\x81 \xD0\xBF"
        "\xD0\xBE\xD0\xBC\xD0\xBE\xD1\x89\xD1\x8C\xD1\x8E Kestro Time Tracker\","
        "\"timeSpentSeconds\":\"3600\"}");
}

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
    EXPECT_EQ(worklogListPath("KT-42", 1000), "/rest/api/2/issue/KT-42/worklog?startAt=1000");
}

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
