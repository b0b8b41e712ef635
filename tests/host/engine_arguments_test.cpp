/*
 * Checks that EngineArgumentsFromCommandLine drops argv[0] and keeps every later argument in
 * order, including empty strings.
 */
#include "host/linux/engine_arguments.h"

#include <gtest/gtest.h>

namespace kestro::host {
namespace {

TEST(EngineArgumentsFromCommandLine, TakesEveryArgumentAfterTheProgramEmptyOnesToo) {
    const char* none[] = {"kestro_time_tracker"};
    // With argc 1 there is nothing after the program name, so the result is an empty vector.
    EXPECT_TRUE(EngineArgumentsFromCommandLine(1, none).empty());

    const char* three[] = {"kestro_time_tracker", "a", "", "b"};
    EXPECT_EQ(EngineArgumentsFromCommandLine(4, three), (std::vector<std::string>{"a", "", "b"}));
}

}  // namespace
}  // namespace kestro::host
