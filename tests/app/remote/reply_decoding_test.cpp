#include "app/remote/reply_decoding.h"

#include <gtest/gtest.h>

namespace kestro::app::remote {
namespace {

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

TEST(ReplyDecoding, StrictCharsetsRejectBytesOutsideThem) {
    for (const char* contentType :
         {"application/json; charset=utf-8", "text/plain; charset=ascii"}) {
        SCOPED_TRACE(contentType);
        EXPECT_THROW(decodeBody(contentType, "{\"n\":\"\xff\xfe\"}"), FormatError);
    }
    EXPECT_THROW(decodeBody("application/json; charset=utf-8", "\xc3"), FormatError)
        << "a sequence cut short is malformed too";
}

TEST(ReplyDecoding, BodyThatIsNotJsonIsAFormatError) {
    for (const char* body : {"<html><body>Bad gateway</body></html>", "", "{\"token\":"}) {
        SCOPED_TRACE(body);
        EXPECT_THROW(parseJsonReply({200, "text/html", body}), FormatError);
    }
    EXPECT_EQ(parseJsonReply({401, "application/json", R"({"detail":"no"})"}),
              (nlohmann::json{{"detail", "no"}}));
}

}  // namespace
}  // namespace kestro::app::remote
