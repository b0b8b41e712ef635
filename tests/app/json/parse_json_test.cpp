/*
 * Checks that parseJson accepts nesting up to kMaxDepth, keeps it intact through copying and
 * dumping, and refuses anything deeper. It also checks that each parser failure tested (overflow,
 * syntax, surrogate) comes out as a JsonError naming it. errorOf turns each call into its error
 * text, so the cases compare strings.
 */
#include "app/json/parse_json.h"

#include <gtest/gtest.h>

#include <string>

namespace kestro::app::json {
namespace {

// nestedArrays(3) gives "[[[]]]", so depth counts array levels exactly.
std::string nestedArrays(int depth) {
    return std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']');
}

std::string errorOf(const std::string& text) {
    try {
        (void)parseJson<nlohmann::ordered_json>(text);
    } catch (const JsonError& e) {
        return e.what();
    }
    // None of the searched phrases appears in "<parsed>", so input that wrongly parses fails the
    // check.
    return "<parsed>";
}

TEST(ParseJson, RefusesNestingBeyondTheLimitAndKeepsEverythingWithinIt) {
    struct Case {
        const char* name;
        std::string text;
        bool accepted;
    };
    const Case cases[] = {
        {"arrays at the limit", nestedArrays(kMaxDepth), true},
        {"arrays one beyond", nestedArrays(kMaxDepth + 1), false},
        {"objects one beyond",
         [] {
             std::string text;
             // i runs from 0 to kMaxDepth, making kMaxDepth + 1 object levels, one past the limit.
             for (int i = 0; i <= kMaxDepth; ++i) {
                 text += "{\"a\":";
             }
             return text + "1" + std::string(kMaxDepth + 1, '}');
         }(),
         false},
        {"a hundred thousand levels in a member", "{\"kestro.x\":" + nestedArrays(100000) + "}",
         false},
        {"deep but unclosed", std::string(100000, '['), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.accepted) {
            const auto parsed = parseJson<nlohmann::ordered_json>(c.text);
            // Copying and printing are what overflowed the stack: they must be safe here.
            const nlohmann::ordered_json copy = parsed;
            // Compact dump of empty arrays reproduces the input, so equality shows nothing was
            // lost.
            EXPECT_EQ(copy.dump(), c.text);
        } else {
            EXPECT_NE(errorOf(c.text).find("nested deeper than 128 levels"), std::string::npos)
                << errorOf(c.text);
        }
    }
}

TEST(ParseJson, EveryParserFailureIsAJsonError) {
    struct Case {
        const char* text;
        const char* says;
    };
    const Case cases[] = {
        {"1e400", "number overflow"}, {"{\"kestro.startAt\":-1e999}", "number overflow"},
        {"{", "parse error"},         {"", "parse error"},
        {"\"\\ud800\"", "surrogate"}, {"[1,2,]", "parse error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_NE(errorOf(c.text).find(c.says), std::string::npos) << errorOf(c.text);
    }
    // 1e308 still fits a double, so large but representable numbers must parse.
    EXPECT_EQ(parseJson<nlohmann::json>("{\"big\":1e308}")["big"], 1e308);
}

}  // namespace
}  // namespace kestro::app::json
