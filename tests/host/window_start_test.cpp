/*
 * Checks that ScaleForDpi scales each field of kWindowStart by dpi/96 and truncates the result
 * toward zero.
 */
#include "host/common/window_start.h"

#include <gtest/gtest.h>

namespace kestro::host {
namespace {

TEST(ScaleForDpi, ScalesTheStartRectangleForTheMonitorAndTruncates) {
    struct Case {
        unsigned dpi;
        WindowRect expected;
    };
    const Case cases[] = {
        {96, {10, 10, 1280, 720}},   {120, {12, 12, 1600, 900}}, {144, {15, 15, 1920, 1080}},
        {168, {17, 17, 2240, 1260}},  // 17.5 truncated toward zero, not rounded
        {72, {7, 7, 960, 540}},       // 7.5 likewise
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        // kWindowStart is {10, 10, 1280, 720}, as the 96 dpi case shows; at 120 dpi, for example,
        // 1280·120/96 = 1600 and 10·120/96 = 12.5 → 12.
        EXPECT_EQ(ScaleForDpi(kWindowStart, c.dpi), c.expected);
    }
}

}  // namespace
}  // namespace kestro::host
