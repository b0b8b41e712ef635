/*
 * Checks how a reply body is turned into UTF-8 text by the charset its Content-Type names and how
 * a body that will not parse as JSON is reported. decodeBody converts the bytes, with strict
 * charsets throwing FormatError on bytes they do not allow; parseJsonReply parses the text and
 * throws a FormatError that names the request and status.
 */
#include "app/remote/reply_decoding.h"

#include <gtest/gtest.h>

namespace kestro::app::remote {
namespace {

// The charset parameter is matched whatever the case of its name, with or without spaces or
// quotes, and "utf8" is read as UTF-8; a missing or unrecognised charset (windows-1251 here) falls
// back to Latin-1, so a single byte above 0x7F comes out as its two-byte UTF-8 form.
TEST(ReplyDecoding, DecodesInTheNamedCharsetAndLatin1Otherwise) {
    struct Case {
        const char* contentType;
        std::string body;
        std::string text;
    };
    const Case cases[] = {
        {"application/json", "{\"n\":\"Jos\xe9\"}", "{\"n\":\"Jos\xC3\xA9\"}"},
        {"", "\xe9", "\xC3\xA9"},
        {"application/json; charset=windows-1251", "\xe9", "\xC3\xA9"},
        {"application/json; charset=UTF-8", "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD",
         "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD"},
        {"application/json;charset=\"utf-8\"", "\xC3\xA9", "\xC3\xA9"},
        {"text/plain; format=flowed; Charset=utf8", "ok", "ok"},
        {"application/json; charset=iso-8859-1", "\xe9", "\xC3\xA9"},
        {"application/json; charset=us-ascii", "plain", "plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contentType);
        EXPECT_EQ(decodeBody(c.contentType, c.body), c.text);
    }
}

// UTF-8 and ASCII do not fall back: a byte they cannot carry is an error, not a replacement.
TEST(ReplyDecoding, StrictCharsetsRejectBytesOutsideThem) {
    for (const char* contentType :
         {"application/json; charset=utf-8", "text/plain; charset=ascii"}) {
        SCOPED_TRACE(contentType);
        EXPECT_THROW(decodeBody(contentType, "{\"n\":\"\xff\xfe\"}"), FormatError);
    }
    EXPECT_THROW(decodeBody("application/json; charset=utf-8", "\xc3"), FormatError)
        << "a sequence cut short is malformed too";
}

// Returns the error's message, or "<parsed>" when the reply parsed, so an unexpected success shows
// up in the failed expectation's output.
std::string formatErrorOf(const HttpResponse& response) {
    try {
        (void)parseJsonReply(response, "POST /api/tracker/ping/");
    } catch (const FormatError& e) {
        return e.what();
    }
    return "<parsed>";
}

// Each message must carry "(request, status N)" together with the parser's reason; 100000 levels
// of nesting are refused with a message of their own, and the 502 case shows that the status does
// not stop a decoding error from being reported.
TEST(ReplyDecoding, BodyThatIsNotJsonIsAFormatErrorThatNamesTheRequest) {
    struct Case {
        const char* name;
        HttpResponse response;
        const char* says;
    };
    const Case cases[] = {
        {"HTML", {200, "text/html", "<html><body>Bad gateway</body></html>"}, "parse error"},
        {"empty", {200, "text/html", ""}, "parse error"},
        {"cut short", {200, "application/json", "{\"token\":"}, "parse error"},
        {"number out of range", {200, "application/json", "{\"token\":1e400}"}, "number overflow"},
        {"nested too deeply",
         {200, "application/json", std::string(100000, '[') + std::string(100000, ']')},
         "nested deeper than"},
        {"malformed UTF-8",
         {502, "application/json; charset=utf-8", "\"\xff\""},
         "not valid UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string error = formatErrorOf(c.response);
        EXPECT_NE(error.find("(POST /api/tracker/ping/, status " +
                             std::to_string(c.response.status) + ")"),
                  std::string::npos)
            << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    // A status of 401 alone is not an error here: a valid JSON body is parsed whatever the status.
    EXPECT_EQ(parseJsonReply({401, "application/json", R"({"detail":"no"})"}, "GET /"),
              (nlohmann::json{{"detail", "no"}}));
}

}  // namespace
}  // namespace kestro::app::remote
