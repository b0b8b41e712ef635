/*
 * Checks that the predicates from ActiveWindowFilterGenerator tell whether a window description is
 * kept, and that building one for rawResult or a property value outside those handled throws
 * unknownField.
 */
#include "app/active_window/active_window_filter_generator.h"

#include <gtest/gtest.h>

#include "app/active_window/active_window_error.h"

namespace kestro::app::active_window {
namespace {

// Fills title, appName and a fixed hostName of "ws-17", so hostName filters have something to
// match, while path and deviceId stay unset.
std::optional<ActiveWindowInfo> window(std::string title,
                                       std::optional<std::string> appName = "editor") {
    ActiveWindowInfo info;
    info.title = std::move(title);
    info.appName = std::move(appName);
    info.hostName = "ws-17";
    return info;
}

// The table expects a hiding filter to drop a matching title, matching to be case-sensitive,
// startsWith to match only at the start, and an empty value to match any title, even an empty one.
TEST(ActiveWindowFilterGenerator, PredicatesKeepWhatTheirFilterDoesNotHide) {
    const ActiveWindowFilterGenerator generator;
    const auto filter = [](ActiveWindowProperty field, ActiveWindowFilterType type,
                           std::string value, bool hide = true) {
        return ActiveWindowFilter{hide, field, type, std::move(value)};
    };
    using P = ActiveWindowProperty;
    using T = ActiveWindowFilterType;
    struct Case {
        const char* name;
        ActiveWindowFilter filter;
        std::optional<ActiveWindowInfo> info;
        bool kept;
    };
    // A missing description, or a field left unset, is dropped by both hiding and showing filters;
    // a showing filter keeps only what matches.
    const Case cases[] = {
        {"vinor_ in the middle", filter(P::title, T::contains, "vinor_"), window("a vinor_b"),
         false},
        {"vinor_ at the start", filter(P::title, T::contains, "vinor_"), window("vinor_x"), false},
        {"vinor_ at the end", filter(P::title, T::contains, "vinor_"), window("x vinor_"), false},
        {"other case passes", filter(P::title, T::contains, "vinor_"), window("VINOR_ x"), true},
        {"a title without it", filter(P::title, T::contains, "vinor_"), window("Отчёт"), true},
        {"no description", filter(P::title, T::contains, "vinor_"), std::nullopt, false},
        {"startsWith at the start", filter(P::title, T::startsWith, "Чат"), window("Чат: Иван"),
         false},
        {"startsWith further on", filter(P::title, T::startsWith, "Чат"), window("Мой Чат"), true},
        {"empty value matches any title", filter(P::title, T::contains, ""), window("x"), false},
        {"empty value, empty title", filter(P::title, T::startsWith, ""), window(""), false},
        {"path is never filled", filter(P::path, T::contains, "zzz"), window("x"), false},
        {"deviceId is never filled", filter(P::deviceId, T::startsWith, "zzz"), window("x"), false},
        {"appName absent", filter(P::appName, T::contains, "zzz"), window("x", std::nullopt),
         false},
        {"appName present", filter(P::appName, T::contains, "zzz"), window("x"), true},
        {"hostName matches", filter(P::hostName, T::startsWith, "ws-"), window("x"), false},
        {"shown, not hidden: matching", filter(P::title, T::contains, "vinor_", false),
         window("a vinor_"), true},
        {"shown, not hidden: not matching", filter(P::title, T::contains, "vinor_", false),
         window("other"), false},
        {"shown, not hidden: absent", filter(P::title, T::contains, "vinor_", false), std::nullopt,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // generate returns a callable that takes the optional description and says whether it is
        // kept.
        EXPECT_EQ(generator.generate(c.filter)(c.info), c.kept);
    }
}

TEST(ActiveWindowFilterGenerator, RawResultOrAnUnknownFieldIsRefusedWhenThePredicateIsBuilt) {
    const ActiveWindowFilterGenerator generator;
    for (const auto type : {ActiveWindowFilterType::contains, ActiveWindowFilterType::startsWith}) {
        // Two values cast into the enum sit beside rawResult, so the check also covers values with
        // no named member.
        for (const auto field :
             {ActiveWindowProperty::rawResult, static_cast<ActiveWindowProperty>(8),
              static_cast<ActiveWindowProperty>(-1)}) {
            SCOPED_TRACE(static_cast<int>(field));
            // The error must come from generate itself, before any predicate runs; ADD_FAILURE
            // records a case that builds without throwing.
            try {
                (void)generator.generate({true, field, type, "x"});
                ADD_FAILURE() << "no error for this field";
            } catch (const ActiveWindowError& error) {
                EXPECT_EQ(error, ActiveWindowError::unknownField());
            }
        }
    }
}

}  // namespace
}  // namespace kestro::app::active_window
