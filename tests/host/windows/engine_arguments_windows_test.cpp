// The Windows command line as the application's entry point receives it.
#include "host/windows/engine_arguments.h"

#include <gtest/gtest.h>

namespace kestro::host {
namespace {

// Each command line starts with the program, which the result leaves out; the quoted empty
// argument stays as an empty element, and the lone high surrogate in x\xD800y turns that whole
// argument into one empty element, so b keeps its place.
TEST(EngineArgumentsFrom, EveryArgumentAfterTheProgramIsOneUtf8Element) {
    struct Case {
        const char* name;
        const wchar_t* commandLine;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"no arguments", L"kestro_time_tracker.exe", {}},
        {"an empty one among others", L"kestro_time_tracker.exe a \"\" b", {"a", "", "b"}},
        {"a lone surrogate becomes an empty text in its place",
         L"kestro_time_tracker.exe a x\xD800y b",
         {"a", "", "b"}},
        {"Cyrillic and a space inside quotes",
         L"\"C:\\Program Files\\kestro_time_tracker.exe\" \"\x041E\x0442\x0447\x0451\x0442 1\"",
         {"\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EngineArgumentsFrom(c.commandLine), c.expected);
    }
}

TEST(WideToUtf8, RefusesWhatIsNotUtf16AndGivesEmptyForNothing) {
    EXPECT_EQ(WideToUtf8(nullptr), "");
    EXPECT_EQ(WideToUtf8(L""), "");
    // A lone low surrogate, like the lone high one above, gives an empty string, the same result
    // as null or empty input.
    EXPECT_EQ(WideToUtf8(L"\xDC00"), "");
    EXPECT_EQ(WideToUtf8(L"\xD83D\xDE00"), "\xF0\x9F\x98\x80");  // a pair is one character
}

}  // namespace
}  // namespace kestro::host
