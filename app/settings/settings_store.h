#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/settings/credential_store.h"
#include "app/settings/setting_keys.h"
#include "base/clock.h"
#include "base/future.h"
#include "base/lifetime.h"

namespace kestro::app::settings {

// The settings file holds something that is not JSON; it is left as it is.
class SettingsFormatError : public base::Error {
public:
    using base::Error::Error;
};

// A stored value under one of our keys is not a text.
class SettingsTypeError : public base::Error {
public:
    using base::Error::Error;
};

// The few values that outlive a run: texts in one JSON file in the user's application
// data folder, except the Jira token, which lives in the credential store and never in
// the file. Loaded once into memory; reads are synchronous, writes go to disk in the
// background.
class SettingsStore {
public:
    static constexpr const char* kTokenKey = kJiraToken.key;
    static constexpr const char* kCredentialService = "kestro_time_tracker";

    // An empty path means no location could be determined: nothing is read or written.
    SettingsStore(base::Clock& clock, CredentialStore& credentials, QString filePath);
    ~SettingsStore();

    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // "<application data folder>/settings.json"; empty when the platform has no such folder.
    static QString defaultFilePath();

    // The first call loads; calls during the load share it; later calls complete with
    // the same store, always as a later event, never inside the call. A failed load (a
    // file that is not JSON) fails every waiter and is tried again by the next call.
    base::Future<SettingsStore*> obtain();
    bool isLoaded() const { return _loaded; }

    // The settings of setting_keys.h, read and written by their record, so that no caller
    // spells a key or picks a default of its own. Throw SettingsTypeError when the stored
    // value is not a text.
    // The value the tracker works with: what is stored, or the setting's default when
    // nothing is (a stored empty text stays empty).
    std::string text(const Setting& setting) const;
    // What the user has saved, as the settings screen shows it: "" when nothing is.
    std::string storedText(const Setting& setting) const;
    void setText(const Setting& setting, const std::string& value);

    // By the key's name: nothing when the key is absent.
    std::optional<std::string> getText(const std::string& key) const;
    // The new value reads back at once; the write to disk or credential store follows.
    void setText(const std::string& key, const std::string& value);

private:
    base::Future<void> load();
    base::Future<void> storeToken(std::string token);
    void readFile();
    void removeLeftoverTemporaryFiles() const;
    void scheduleFileWrite();
    void writeFile();
    bool keepReplacedContent();
    void dropTokenFromFile();
    void finishLoad(const std::exception_ptr& error);

    base::Clock& _clock;
    CredentialStore& _credentials;
    QString _filePath;

    // The whole file as read, in its order: our members ("kestro.<key>") and anything
    // else, which is kept as it is.
    nlohmann::ordered_json _document = nlohmann::ordered_json::object();
    std::optional<std::string> _token;
    // What a file that held no JSON object said, until a copy of it is kept beside it:
    // the first write must not be what destroys it.
    std::optional<QByteArray> _replacedContent;
    bool _loaded = false;
    bool _loading = false;
    bool _writeScheduled = false;
    std::vector<base::Promise<SettingsStore*>> _waiters;
    base::Lifetime _lifetime;
};

}  // namespace kestro::app::settings
