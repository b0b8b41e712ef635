// The input is the settings file a user (or another program) left behind. The store must
// never destroy it: a file it cannot read stays byte for byte, a file that held some other
// JSON is kept in settings.json.bak, and a rewrite keeps every member that is not ours.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/away/away_state.h"
#include "app/settings/settings_store.h"
#include "app/tray/tray_menu.h"
#include "fuzz/invariants.h"
#include "fuzz/scratch_folder.h"
#include "tests/support/fake_credential_store.h"
#include "tests/support/virtual_clock.h"

namespace {

namespace settings = kestro::app::settings;
using kestro::fuzz::empty;
using kestro::fuzz::fail;
using kestro::fuzz::readBytes;
using kestro::fuzz::require;
using kestro::fuzz::writeBytes;
using nlohmann::ordered_json;

// The keys the tracker keeps in the file; the token goes to the credential store.
const char* const kFileKeys[] = {settings::kStartAt.key,          settings::kEndAt.key,
                                 settings::kDinnerStartAt.key,    settings::kDinnerEndAt.key,
                                 settings::kAwayAfterMinutes.key, settings::kMacaddr.key};
const std::string kTokenMember = std::string("kestro.") + settings::kJiraToken.key;
const std::string kNewValue = "07:45 \xE2\x80\x94 \xC3\xBC";

// What the store read, judged by nlohmann/json alone: only for files the store loaded,
// whose depth and numbers parseJson has already accepted.
ordered_json documentOf(const QByteArray& bytes) {
    if (bytes.isEmpty()) {
        return ordered_json::object();
    }
    try {
        return ordered_json::parse(bytes.begin(), bytes.end());
    } catch (const ordered_json::exception& e) {
        fail(std::string("the store loaded a file that is not JSON: ") + e.what());
    }
}

// Each of our keys reads as its member: absent, a text, or a SettingsTypeError.
void checkReads(const settings::SettingsStore& store, const ordered_json& document) {
    for (const char* key : kFileKeys) {
        const std::string member = std::string("kestro.") + key;
        const bool present = document.is_object() && document.contains(member);
        try {
            const std::optional<std::string> value = store.getText(key);
            require(value.has_value() == present, std::string("getText disagrees on ") + member);
            require(!present || document[member] == *value,
                    std::string("getText gives another value of ") + member);
        } catch (const settings::SettingsTypeError&) {
            require(present && !document[member].is_string(),
                    std::string("getText refused the text of ") + member);
        }
    }
}

// The minutes of idle time that make a time away, as the tracker reads them: none, or a
// whole number from 0 up whose digits are the text's, spaces around it aside.
void checkAwayAfter(const settings::SettingsStore& store) {
    std::string text;
    try {
        text = store.text(settings::kAwayAfterMinutes);
    } catch (const settings::SettingsTypeError&) {
        return;
    }
    const std::optional<std::chrono::microseconds> minutes =
        kestro::app::away::parseAwayAfterMinutes(text);
    if (!minutes) {
        return;
    }
    require(*minutes >= std::chrono::microseconds(0), "a negative time away threshold");
    const auto whole = std::chrono::duration_cast<std::chrono::minutes>(*minutes);
    require(whole == *minutes, "a threshold that is not whole minutes");
    const std::size_t first = text.find_first_not_of(" \t");
    const std::size_t last = text.find_last_not_of(" \t");
    require(first != std::string::npos, "a threshold read from spaces alone");
    const std::string digits = text.substr(first, last - first + 1);
    require(digits.find_first_not_of("0123456789") == std::string::npos,
            "a threshold read from what is not digits");
    require(std::stoll(digits) == whole.count(), "a threshold other than its digits say");
}

// The tray's recent issues, as it reads them from the file: at most five, none empty, none
// twice, none with white space, each a word of the stored text, and written back the same.
void checkRecentIssues(const settings::SettingsStore& store) {
    std::string text;
    try {
        text = store.text(settings::kRecentIssues);
    } catch (const settings::SettingsTypeError&) {
        return;
    }
    namespace tray = kestro::app::tray;
    const std::vector<std::string> recent = tray::parseRecentIssues(text);
    require(recent.size() <= tray::kRecentIssueCount, "more recent issues than the tray keeps");
    for (std::size_t i = 0; i < recent.size(); ++i) {
        require(!recent[i].empty(), "an empty recent issue");
        require(recent[i].find_first_of(" \t\n\r\v\f") == std::string::npos,
                "a recent issue with white space");
        require(text.find(recent[i]) != std::string::npos, "a recent issue the text does not hold");
        for (std::size_t j = 0; j < i; ++j) {
            require(recent[i] != recent[j], "a recent issue twice");
        }
    }
    require(tray::parseRecentIssues(tray::recentIssuesText(recent)) == recent,
            "the recent issues read back otherwise");
}

// The rewrite keeps every member not ours, in its order and value, holds our new value,
// and never the token.
void checkRewrite(const QByteArray& written, const ordered_json& before, const std::string& key) {
    ordered_json after;
    try {
        after = ordered_json::parse(written.begin(), written.end());
    } catch (const ordered_json::exception& e) {
        fail(std::string("the rewritten file is not JSON: ") + e.what());
    }
    require(after.is_object(), "the rewritten file holds no object");
    require(!after.contains(kTokenMember), "the Jira token was written to the file");
    const std::string ours = "kestro." + key;
    require(after.contains(ours) && after[ours] == kNewValue, "our member lost its new value");

    ordered_json kept = ordered_json::object();
    if (before.is_object()) {
        for (const auto& [name, value] : before.items()) {
            if (name != ours && name != kTokenMember) {
                kept[name] = value;
            }
        }
    }
    ordered_json others = after;
    others.erase(ours);
    require(others == kept, "members not ours were lost, changed, added or reordered");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The store says on the console what it did with each file; libFuzzer's own lines
    // would drown in that.
    std::cout.rdbuf(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QDir& dir = kestro::fuzz::scratchFolder();
    empty(dir);
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    const QString backupPath = path + QStringLiteral(".bak");
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    writeBytes(path, input);
    const std::string key = kFileKeys[size % std::size(kFileKeys)];

    kestro::test::VirtualClock clock;
    kestro::test::FakeCredentialStore credentials(clock);
    settings::SettingsStore store(clock, credentials, path);
    auto obtained = store.obtain();
    clock.runPending();
    require(obtained.isSettled(), "the load never completed");
    bool loaded = true;
    try {
        (void)obtained.get();
    } catch (const settings::SettingsFormatError&) {
        loaded = false;
    } catch (const std::exception& e) {
        fail(std::string("loading let another exception escape: ") + e.what());
    }

    if (!loaded) {
        store.setText(key, kNewValue);
        clock.advance(std::chrono::minutes(1));
        require(readBytes(path) == input, "a file that failed to load was changed");
        return 0;
    }

    const ordered_json before = documentOf(input);
    if (before.is_object() && before.contains(kTokenMember) && before[kTokenMember].is_string()) {
        // Moved to the credential store, not lost.
        const std::string token = before[kTokenMember].get<std::string>();
        require(store.getText(settings::kJiraToken.key) == token &&
                    credentials.entries[settings::kJiraToken.key] == token,
                "the token in the file was lost");
    }
    checkReads(store, before);
    checkAwayAfter(store);
    checkRecentIssues(store);

    store.setText(key, kNewValue);
    clock.advance(std::chrono::minutes(1));
    const std::optional<QByteArray> written = readBytes(path);
    require(written.has_value(), "the settings file is gone");
    checkRewrite(*written, before, key);
    const std::optional<QByteArray> backup = readBytes(backupPath);
    if (before.is_object()) {
        require(!backup, "a backup of a file that held an object");
    } else {
        require(backup == input, "the file that held no object is not kept byte for byte");
    }
    return 0;
}
