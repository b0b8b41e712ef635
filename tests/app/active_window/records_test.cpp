// The records of activity sensing: their map, JSON and text forms, equality and hash.
#include <gtest/gtest.h>

#include "app/active_window/active_window.h"
#include "app/active_window/active_window_error.h"
#include "app/active_window/active_window_filter.h"
#include "app/active_window/active_window_info.h"
#include "app/active_window/enum_utils.h"

namespace kestro::app::active_window {
namespace {

// A record with every field set except path, rawResult and deviceId. Each call builds a fresh one,
// so a test can alter a copy and compare it with the untouched record.
ActiveWindowInfo editor() {
    ActiveWindowInfo info;
    info.title = "notes.txt - Редактор";
    info.appName = "editor";
    info.bundleId = "/usr/bin/editor";
    info.userName = "ivan";
    info.hostName = "ws-17";
    return info;
}

TEST(ActiveWindowInfo, FormsListEveryFieldInOrderWithAbsentOnesAsNull) {
    const ActiveWindowInfo info = editor();
    // toJson writes all eight fields in a fixed order, rawResult included, with absent ones as
    // null.
    EXPECT_EQ(info.toJson(), R"({"title":"notes.txt - Редактор","appName":"editor","path":null,)"
                             R"("bundleId":"/usr/bin/editor","rawResult":null,"userName":"ivan",)"
                             R"("hostName":"ws-17","deviceId":null})");
    // toString leaves rawResult out and prints absent fields as null.
    EXPECT_EQ(info.toString(),
              "WindowInfo(title: notes.txt - Редактор, appName: editor, path: null, bundleId: "
              "/usr/bin/editor, userName: ivan, hostName: ws-17, deviceId: null)");
    // A default record prints null for every field except the title set here.
    ActiveWindowInfo bare;
    bare.title = "ERROR";
    EXPECT_EQ(bare.toString(),
              "WindowInfo(title: ERROR, appName: null, path: null, bundleId: null, userName: null, "
              "hostName: null, deviceId: null)");
}

TEST(ActiveWindowInfo, EqualityAndHashIgnoreTheRawResultAndTellEveryOtherFieldApart) {
    ActiveWindowInfo withRaw = editor();
    // rawResult takes no part in equality or in either hash, and std::hash gives the same value as
    // hash().
    withRaw.rawResult = nlohmann::json{{"anything", 1}};
    EXPECT_EQ(withRaw, editor());
    EXPECT_EQ(withRaw.hash(), editor().hash());
    EXPECT_EQ(std::hash<ActiveWindowInfo>{}(withRaw), std::hash<ActiveWindowInfo>{}(editor()));

    // Each entry changes one field of a fresh record. An empty appName must differ from an absent
    // one.
    const std::pair<const char*, void (*)(ActiveWindowInfo&)> changes[] = {
        {"title", [](ActiveWindowInfo& i) { i.title = "other"; }},
        {"appName absent", [](ActiveWindowInfo& i) { i.appName.reset(); }},
        {"appName empty", [](ActiveWindowInfo& i) { i.appName = ""; }},
        {"path", [](ActiveWindowInfo& i) { i.path = "/"; }},
        {"bundleId", [](ActiveWindowInfo& i) { i.bundleId = "/bin/other"; }},
        {"userName", [](ActiveWindowInfo& i) { i.userName.reset(); }},
        {"hostName", [](ActiveWindowInfo& i) { i.hostName = "ws-18"; }},
        {"deviceId", [](ActiveWindowInfo& i) { i.deviceId = "d"; }},
    };
    for (const auto& [name, change] : changes) {
        // Names the change that kept equality from failing when a check fails.
        SCOPED_TRACE(name);
        ActiveWindowInfo changed = editor();
        change(changed);
        EXPECT_NE(changed, editor());
    }
}

TEST(WindowsResult, AcceptsMapsOfTextsOrAbsentEntriesAndNothingElse) {
    struct Case {
        const char* json;
        bool accepted;
        const char* text;  // of the result when accepted
    };
    // A map is accepted when each of exe, name and title is text, null or missing, and other keys
    // are ignored whatever they hold. A non-text value for one of the three, any non-object, and
    // JSON that does not parse all throw base::Error.
    const Case cases[] = {
        {R"({"exe":"/usr/bin/editor","name":"editor","title":"a"})", true,
         "_WindowsResult(exe: /usr/bin/editor, name: editor, title: a)"},
        {R"({"title":"a","other":[1,2]})", true, "_WindowsResult(exe: null, name: null, title: a)"},
        {R"({"title":null})", true, "_WindowsResult(exe: null, name: null, title: null)"},
        {R"({})", true, "_WindowsResult(exe: null, name: null, title: null)"},
        {R"({"title":42})", false, ""},
        {R"({"name":true})", false, ""},
        {R"({"exe":{"path":"/"}})", false, ""},
        {R"(["title"])", false, ""},
        {R"("title")", false, ""},
        {R"(null)", false, ""},
        {R"({"title":)", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        if (c.accepted) {
            const WindowsResult result = WindowsResult::fromJson(c.json);
            EXPECT_EQ(result.toString(), c.text);
            // Writing the parsed result back out and reading it again must give an equal result.
            EXPECT_EQ(WindowsResult::fromJson(result.toJson()), result) << "round trip";
        } else {
            EXPECT_THROW((void)WindowsResult::fromJson(c.json), base::Error);
        }
    }
    // The constructor takes exe, name and title in that order, as the JSON shows.
    const WindowsResult a{"/bin/a", "a", "A"};
    EXPECT_EQ(a.toJson(), R"({"exe":"/bin/a","name":"a","title":"A"})");
    EXPECT_EQ(a.hash(), (WindowsResult{"/bin/a", "a", "A"}).hash());
    EXPECT_NE(a, (WindowsResult{"/bin/a", "a", std::nullopt}));
}

TEST(ActiveWindowFilter, FormsUseTheNamesOfItsEnumerations) {
    // Its JSON puts hide first, while toString puts it last; both give the enumerators by their
    // bare names.
    const ActiveWindowFilter vinor{true, ActiveWindowProperty::title,
                                   ActiveWindowFilterType::contains, "vinor_"};
    EXPECT_EQ(vinor.toJson(),
              R"({"hide":true,"field":"title","type":"contains","value":"vinor_"})");
    EXPECT_EQ(vinor.toString(),
              "ActiveWindowFilter(field: title, type: contains, value: vinor_, hide: true)");
    const ActiveWindowFilter starts{false, ActiveWindowProperty::bundleId,
                                    ActiveWindowFilterType::startsWith, ""};
    // An empty value prints as nothing after "value: ".
    EXPECT_EQ(starts.toString(),
              "ActiveWindowFilter(field: bundleId, type: startsWith, value: , hide: false)");
    EXPECT_EQ(vinor, (ActiveWindowFilter{true, ActiveWindowProperty::title,
                                         ActiveWindowFilterType::contains, "vinor_"}));
    EXPECT_EQ(vinor.hash(), (ActiveWindowFilter{true, ActiveWindowProperty::title,
                                                ActiveWindowFilterType::contains, "vinor_"})
                                .hash());
    // Equality takes hide into account.
    EXPECT_NE(vinor, (ActiveWindowFilter{false, ActiveWindowProperty::title,
                                         ActiveWindowFilterType::contains, "vinor_"}));
}

TEST(EnumUtils, NameIsWhatFollowsTheFirstDot) {
    // The first three texts come from the enumerations' own toString and must reduce to the bare
    // names. The last two show that only the first dot splits, and that a text without a dot comes
    // back whole.
    const std::pair<std::string, std::string> cases[] = {
        {toString(ActiveWindowProperty::title), "title"},
        {toString(ActiveWindowProperty::deviceId), "deviceId"},
        {toString(ActiveWindowFilterType::startsWith), "startsWith"},
        {"NoDot", "NoDot"},
        {"A.b.c", "b.c"},
    };
    for (const auto& [textForm, name] : cases) {
        SCOPED_TRACE(textForm);
        EXPECT_EQ(EnumUtils::getName(textForm), name);
    }
}

TEST(ActiveWindowError, TheOneErrorAndItsForms) {
    // unknownField builds the error numbered 1, with its fixed message.
    const ActiveWindowError error = ActiveWindowError::unknownField();
    EXPECT_EQ(error.number(), 1);
    EXPECT_EQ(error.message(), "Could not determine filter field.");
    EXPECT_EQ(error.toJson(), R"({"number":1,"message":"Could not determine filter field."})");
    EXPECT_EQ(error.toString(),
              "ActiveWindowError(number: 1, message: Could not determine filter field.)");
    EXPECT_EQ(error, ActiveWindowError(1, "Could not determine filter field."));
    EXPECT_EQ(error.hash(), ActiveWindowError(1, "Could not determine filter field.").hash());
    // Same message with another number is not equal.
    EXPECT_FALSE(error == ActiveWindowError(2, "Could not determine filter field."));
}

}  // namespace
}  // namespace kestro::app::active_window
