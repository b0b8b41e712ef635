// What the reports never name: the table of the company's rules as the window observer
// applies it.
#include "app/reporting/reporting_rules.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kestro::app::reporting {
namespace {

using active_window::ActiveWindowInfo;

// Each case builds the window info the observer would pass, or none, and expects it to be kept
// only when every filter from reportingFilters accepts it. The cases show that matching is by
// substring and case-sensitive: "domain.txt" and "remains" hold "main" and are dropped, while
// "MAIN", "Main menu" and "vinor" without the underscore are kept.
TEST(ReportingRules, KeepOnlyPresentWindowsWhoseTitleHoldsNeitherMainNorVinor) {
    struct Case {
        std::optional<std::string> title;
        bool kept;
    };
    const Case cases[] = {
        {std::nullopt, false},
        {"main", false},
        {"domain.txt - Editor", false},
        {"remains of the day", false},
        {"Main menu", true},
        {"MAIN", true},
        {"report.docx", true},
        {"", true},
        {"vinor_", false},
        {"budget (vinor_2026).xlsx", false},
        {"Vinor_ notes", true},
        {"vinor notes", true},
    };
    const auto filters = reportingFilters();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.value_or("<none>"));
        // An empty optional stands for no window at all, and the first case expects it to be
        // dropped.
        std::optional<ActiveWindowInfo> info;
        if (c.title) {
            info.emplace();
            info->title = *c.title;
        }
        // all_of over an empty filter list would keep every window, so the cases that expect false
        // also prove the list is not empty.
        const bool kept = std::all_of(filters.begin(), filters.end(),
                                      [&](const auto& keeps) { return keeps(info); });
        EXPECT_EQ(kept, c.kept);
    }
}

}  // namespace
}  // namespace kestro::app::reporting
