/*
 * Settings are held in memory. load() reads the JSON file, then the token from the credential
 * store, decides what to do with any token found in the file, and resolves every waiter of
 * obtain(). Reads come synchronously from _document and _token. setText changes memory first; one
 * posted write then dumps the whole document, and a token goes to the credential store instead.
 * The destructor ends _lifetime, which stops the posted callbacks and the coroutines bound to it.
 */
#include "app/settings/settings_store.h"

#include "app/files/whole_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include "app/json/parse_json.h"
#include "base/console.h"

namespace kestro::app::settings {

namespace {

// The prefix keeps our keys apart from other members of the file, which are preserved: "startAt"
// is stored as "kestro.startAt".
std::string memberName(const std::string& key) {
    return "kestro." + key;
}

const std::string kTokenMember = memberName(SettingsStore::kTokenKey);

void reportCredentialStoreFailure(const std::exception_ptr& error) {
    base::consoleLine("Credential store unavailable (" + base::describeError(error) +
                      "); the Jira token is kept in memory for this run only");
}

}  // namespace

SettingsStore::SettingsStore(base::Clock& clock, CredentialStore& credentials, QString filePath)
    : _clock(clock), _credentials(credentials), _filePath(std::move(filePath)) {}

SettingsStore::~SettingsStore() {
    _lifetime.end();
}

QString SettingsStore::defaultFilePath() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // An empty folder gives an empty path, and with that the store neither reads nor writes.
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("settings.json"));
}

base::Future<SettingsStore*> SettingsStore::obtain() {
    base::Promise<SettingsStore*> waiter;
    if (_loaded) {
        // A caller's start-up goes on in a later event, as it does after the first load.
        _clock.post([waiter, this, alive = _lifetime.token()] {
            if (alive.alive()) {
                waiter.resolve(this);
            }
        });
        return waiter.future();
    }
    // Every caller gets its own promise, but only the first starts a load. _loading stays true
    // until finishLoad.
    _waiters.push_back(waiter);
    if (!_loading) {
        _loading = true;
        load().detach();
    }
    return waiter.future();
}

base::Future<void> SettingsStore::load() {
    co_await base::bindTo(_lifetime);
    try {
        readFile();
    } catch (...) {
        finishLoad(std::current_exception());
        co_return;
    }

    std::exception_ptr credentialError;
    try {
        // A failing credential store does not fail the load; the token then comes from the file,
        // or stays absent.
        _token = co_await _credentials.read(kTokenKey);
    } catch (...) {
        credentialError = std::current_exception();
    }

    auto fileToken = _document.find(kTokenMember);
    if (fileToken != _document.end() && !fileToken->is_string()) {
        // No token at all, and the token has no place in the file: it goes, like a copy.
        base::consoleLine("The settings file " + _filePath.toStdString() +
                          " held a Jira token that is not a text; it is removed from the file");
        dropTokenFromFile();
        fileToken = _document.end();
    }
    const bool fileHasToken = fileToken != _document.end();
    // With the store unreachable, the file's token is used for this run and left in the file, so
    // it is not lost.
    if (credentialError) {
        reportCredentialStoreFailure(credentialError);
        if (fileHasToken) {
            _token = fileToken->get<std::string>();
        }
    } else if (_token && fileHasToken) {
        // The credential store already holds the token: the copy in the clear goes.
        dropTokenFromFile();
    } else if (fileHasToken) {
        // An older file kept the token in the clear: move it into the credential store,
        // and drop it from the file only once the store has it.
        _token = fileToken->get<std::string>();
        try {
            co_await _credentials.write(kTokenKey, *_token);
            dropTokenFromFile();
        } catch (...) {
            reportCredentialStoreFailure(std::current_exception());
        }
    }
    // The load also succeeds when only the credential store failed.
    finishLoad(nullptr);
}

void SettingsStore::finishLoad(const std::exception_ptr& error) {
    _loading = false;
    // After a failure the document and token are emptied, writeFile refuses to save, and the next
    // obtain() loads again.
    _loaded = error == nullptr;
    if (!_loaded) {
        _document = nlohmann::ordered_json::object();
        _token.reset();
    }
    // Taking the list out first leaves _waiters empty for any later load, whatever the waiters do
    // when resolved.
    for (const auto& waiter : std::exchange(_waiters, {})) {
        if (error) {
            waiter.reject(error);
        } else {
            waiter.resolve(this);
        }
    }
}

void SettingsStore::readFile() {
    // The state is reset so a retried load starts clean. A missing path, a missing file and an
    // empty file all leave an empty object without error.
    _document = nlohmann::ordered_json::object();
    _replacedContent.reset();
    if (_filePath.isEmpty()) {
        return;
    }
    removeLeftoverTemporaryFiles();
    QFile file(_filePath);
    if (!file.exists()) {
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw SettingsFormatError("Cannot read the settings file " + _filePath.toStdString() +
                                  ": " + file.errorString().toStdString());
    }
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty()) {
        return;
    }
    nlohmann::ordered_json parsed;
    try {
        parsed = json::parseJson<nlohmann::ordered_json>(
            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    } catch (const json::JsonError& e) {
        throw SettingsFormatError("The settings file " + _filePath.toStdString() +
                                  " is not valid JSON: " + e.what());
    }
    // Valid JSON that is not an object, such as "[1]", is kept as raw bytes. The document starts
    // empty, and the first write saves those bytes to a backup.
    if (parsed.is_object()) {
        _document = std::move(parsed);
    } else {
        _replacedContent = bytes;
    }
}

void SettingsStore::removeLeftoverTemporaryFiles() const {
    for (const QString& removed : files::removeInterruptedWrites(_filePath)) {
        base::consoleLine("Removed " + removed.toStdString() +
                          ", left by an interrupted settings write");
    }
}

std::optional<std::string> SettingsStore::getText(const std::string& key) const {
    if (key == kTokenKey) {
        return _token;
    }
    const auto it = _document.find(memberName(key));
    if (it == _document.end()) {
        return std::nullopt;
    }
    // A stored number, such as {"kestro.startAt": 930}, throws rather than converting.
    if (!it->is_string()) {
        throw SettingsTypeError("The setting \"" + key + "\" is not a text");
    }
    return it->get<std::string>();
}

std::string SettingsStore::text(const Setting& setting) const {
    // Example: with startAt absent this gives "09:30"; with "" stored it gives "".
    return getText(setting.key).value_or(setting.trackerDefault);
}

std::string SettingsStore::storedText(const Setting& setting) const {
    return getText(setting.key).value_or("");
}

void SettingsStore::setText(const Setting& setting, const std::string& value) {
    setText(std::string(setting.key), value);
}

void SettingsStore::setText(const std::string& key, const std::string& value) {
    if (key == kTokenKey) {
        _token = value;
        storeToken(value).detach();
        return;
    }
    _document[memberName(key)] = value;
    scheduleFileWrite();
}

// The token is taken by value because the coroutine runs after the caller's argument is gone.
base::Future<void> SettingsStore::storeToken(std::string token) {
    co_await base::bindTo(_lifetime);
    try {
        co_await _credentials.write(kTokenKey, token);
    } catch (...) {
        reportCredentialStoreFailure(std::current_exception());
    }
    // Also when the credential store failed: an older token left in the file would
    // otherwise come back at the next start in place of the one the user just saved.
    dropTokenFromFile();
}

void SettingsStore::dropTokenFromFile() {
    if (_document.erase(kTokenMember) > 0) {
        scheduleFileWrite();
    }
}

void SettingsStore::scheduleFileWrite() {
    // Any number of setText calls before the posted callback runs produce a single write.
    if (_writeScheduled) {
        return;
    }
    _writeScheduled = true;
    // One write later in the loop stores everything set until then.
    _clock.post([this, alive = _lifetime.token()] {
        if (alive.alive()) {
            _writeScheduled = false;
            writeFile();
        }
    });
}

void SettingsStore::writeFile() {
    if (_filePath.isEmpty()) {
        base::consoleLine("Cannot save the settings: no application data folder is known");
        return;
    }
    if (!_loaded) {
        // What the file holds was never read: writing would replace it with less.
        base::consoleLine("Not saving the settings to " + _filePath.toStdString() +
                          ": the file has not been read");
        return;
    }
    const auto fail = [this](const QString& reason) {
        base::consoleLine("Cannot save the settings to " + _filePath.toStdString() + ": " +
                          reason.toStdString());
    };
    // If the backup fails, nothing is written and _replacedContent stays, so the next write tries
    // the backup again.
    if (_replacedContent && !keepReplacedContent()) {
        return;
    }
    const std::string text =
        _document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + '\n';
    if (const auto error = files::writeWholeFile(_filePath, QByteArray::fromStdString(text))) {
        fail(error->reason);
    }
}

bool SettingsStore::keepReplacedContent() {
    const QString backupPath = _filePath + QStringLiteral(".bak");
    if (const auto error = files::writeWholeFile(backupPath, *_replacedContent)) {
        base::consoleLine("Cannot save the settings to " + _filePath.toStdString() +
                          ": its old content could not be kept in " + backupPath.toStdString() +
                          " (" + error->reason.toStdString() + ")");
        return false;
    }
    base::consoleLine("The settings file " + _filePath.toStdString() +
                      " held no JSON object; its old content is kept in " +
                      backupPath.toStdString());
    _replacedContent.reset();
    return true;
}

}  // namespace kestro::app::settings
