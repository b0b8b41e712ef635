/*
 * Checks two helpers of the HTTP request layer: the short summary a request gives of itself
 * (method and path only) and the check a header value must pass before it is sent.
 */
#include <gtest/gtest.h>

#include "app/remote/http_client.h"

namespace kestro::app::remote {
namespace {

// Anything after "?" or "#" is cut before the path is taken, so a "/" inside a query or fragment
// is never read as path; an address with no path at all is summarised as "/".
TEST(HttpRequest, SummaryIsTheMethodAndPathWithoutQueryOrFragment) {
    struct Case {
        const char* url;
        const char* summary;
    };
    const Case cases[] = {
        {"https://jira.example.com/rest/api/2/myself", "GET /rest/api/2/myself"},
        {"https://jira.example.com/rest/api/2/search?maxResults=10&jql=x",
         "GET /rest/api/2/search"},
        {"https://jira.example.com/browse/KT-1#comment", "GET /browse/KT-1"},
        {"https://jira.example.com", "GET /"},
        {"https://jira.example.com?token=secret/value", "GET /"},
        {"https://jira.example.com#token=secret/value", "GET /"},
        {"http://127.0.0.1:18080/a?b/c#d/e", "GET /a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ((HttpRequest{"GET", c.url, {}, ""}.summary()), c.summary);
    }
}

// A tab passes; CR, LF or NUL anywhere fails, which keeps a pasted value from splitting into a
// second header line.
TEST(HttpRequest, HeaderValuesWithLineBreaksOrNulAreNotSafe) {
    struct Case {
        std::string value;
        bool safe;
    };
    const Case cases[] = {
        {"Bearer abc", true},
        {"", true},
        {"Token a\tb", true},
        {"abc\r\nX-Evil: 1", false},
        {"pasted\n", false},
        {"cr\r", false},
        {std::string("nul\0x", 5), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(isSafeHeaderValue(c.value), c.safe);
    }
}

}  // namespace
}  // namespace kestro::app::remote
