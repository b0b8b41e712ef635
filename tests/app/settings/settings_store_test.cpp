/*
 * Tests a settings store that keeps members prefixed "kestro." in a JSON file and the Jira token
 * in a credential store. The store is loaded through obtain, and its writes run later on the
 * virtual clock. Each test builds a store on a path inside a temporary folder and obtains it with
 * runPending. It then reads the file back as bytes, or as ordered JSON so that member order can be
 * compared. The cases cover the first run, deferred writes, foreign members kept in place,
 * non-object and broken files with their backups, leftovers of interrupted writes, shared loads,
 * type errors, moving the token out of the file, and writes that fail or cannot happen.
 */
#include "app/settings/settings_store.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "tests/support/console_capture.h"
#include "tests/support/fake_credential_store.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/virtual_clock.h"

namespace kestro::app::settings {
namespace {

using nlohmann::ordered_json;

// The temporary folder goes away with the fixture, so each test starts without a settings file.
// The store and the fake credential store share one virtual clock, so a single runPending drives
// both.
class SettingsStoreTest : public ::testing::Test {
protected:
    QString path() const {
        // The folders in this path do not exist at first. The first test shows the store creating
        // them on its first write.
        return _dir.filePath(QStringLiteral("kestro/kestro_time_tracker/settings.json"));
    }

    void writeFile(const QByteArray& content) {
        QDir().mkpath(QFileInfo(path()).absolutePath());
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QByteArray fileBytes() const {
        QFile file(path());
        // A missing file reads as empty bytes, which fileJson cannot parse, so it throws.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    ordered_json fileJson() const {
        // ordered_json keeps members in file order, so comparing dump() strings also checks where
        // each member sits.
        const QByteArray bytes = fileBytes();
        return ordered_json::parse(bytes.begin(), bytes.end());
    }

    std::unique_ptr<SettingsStore> makeStore() {
        return std::make_unique<SettingsStore>(clock, credentials, path());
    }

    // Obtains the store and lets the loop run until the load is done.
    SettingsStore* load(SettingsStore& store) {
        auto obtained = store.obtain();
        clock.runPending();
        // A load is never finished inside obtain, so isSettled is true only after the loop has
        // run. get yields the store pointer, or throws the load's error.
        EXPECT_TRUE(obtained.isSettled());
        return obtained.get();
    }

    QTemporaryDir _dir;
    test::VirtualClock clock;
    test::FakeCredentialStore credentials{clock};
};

TEST_F(SettingsStoreTest, FirstRunStartsEmptyAndWritesOnlyWhatIsSet) {
    // Loading writes nothing. The first setText creates the folders and a file holding only that
    // prefixed member, and a key other than the token never reaches the credential store.
    auto store = makeStore();
    load(*store);
    for (const char* key :
         {"jiraToken", "startAt", "endAt", "dinnerStartAt", "dinnerEndAt", "macaddr"}) {
        EXPECT_FALSE(store->getText(key).has_value()) << key;
    }
    EXPECT_FALSE(QFile::exists(path()));

    store->setText("macaddr", "AbCdEfGh12345678");
    clock.runPending();
    EXPECT_EQ(fileJson(), ordered_json::parse(R"({"kestro.macaddr":"AbCdEfGh12345678"})"));
    EXPECT_TRUE(credentials.entries.empty());
}

TEST_F(SettingsStoreTest, SetValueReadsBackAtOnceAndReachesTheFileLater) {
    auto store = makeStore();
    load(*store);
    // The three calls come before any runPending. Reads see the newest value at once, the file
    // appears only when the loop runs, and both an empty string and a leading space are kept
    // exactly as given.
    store->setText("startAt", "08:00");
    store->setText("startAt", "");
    store->setText("endAt", " 17:00");
    EXPECT_EQ(store->getText("startAt"), std::optional<std::string>(""));
    EXPECT_FALSE(QFile::exists(path())) << "written inside setText instead of later";

    clock.runPending();
    auto reloaded = makeStore();
    load(*reloaded);
    EXPECT_EQ(reloaded->getText("startAt"), std::optional<std::string>(""))
        << "an empty time must stay empty, not fall back to a default";
    EXPECT_EQ(reloaded->getText("endAt"), std::optional<std::string>(" 17:00"));
}

TEST_F(SettingsStoreTest, MembersOfOtherSchemesSurviveARewriteInTheirPlace) {
    // Foreign members keep their place, and a changed kestro member is rewritten where it stands,
    // while a new one goes last. getText takes the key without the prefix, so the foreign "theme"
    // is not found.
    writeFile(R"({"theme":{"dark":true},"kestro.startAt":"09:00","zzz":[1,2]})");
    auto store = makeStore();
    load(*store);
    EXPECT_EQ(store->getText("startAt"), std::optional<std::string>("09:00"));
    EXPECT_FALSE(store->getText("theme").has_value());

    store->setText("startAt", "10:00");
    store->setText("macaddr", "m");
    clock.runPending();
    EXPECT_EQ(
        fileJson().dump(),
        R"({"theme":{"dark":true},"kestro.startAt":"10:00","zzz":[1,2],"kestro.macaddr":"m"})");
}

TEST_F(SettingsStoreTest, FileThatIsNotAnObjectLoadsEmptyAndIsKeptBesideBeforeItIsReplaced) {
    const QString backupPath = path() + QStringLiteral(".bak");
    // For each content that is not an object, the store loads empty. Its first write then copies
    // the old bytes to settings.json.bak, logs one line, and replaces the file.
    for (const char* content : {"[1,2,3]", "\"text\"", "42", "null"}) {
        SCOPED_TRACE(content);
        QFile::remove(backupPath);
        writeFile(content);
        auto store = makeStore();
        load(*store);
        EXPECT_TRUE(store->isLoaded());
        EXPECT_FALSE(store->getText("startAt").has_value());

        test::ConsoleCapture console;
        store->setText("macaddr", "m1");
        store->setText("startAt", "10:00");
        clock.runPending();
        EXPECT_EQ(fileJson(),
                  ordered_json::parse(R"({"kestro.macaddr":"m1","kestro.startAt":"10:00"})"));
        QFile backup(backupPath);
        ASSERT_TRUE(backup.open(QIODevice::ReadOnly)) << "the old content was not kept";
        EXPECT_EQ(backup.readAll(), QByteArray(content));
        EXPECT_EQ(console.lines(),
                  std::vector<std::string>{"The settings file " + path().toStdString() +
                                           " held no JSON object; its old content is kept in " +
                                           backupPath.toStdString()});

        // The backup is made once for each store. After the backup is deleted and another value is
        // written over a file that now holds {}, no new .bak appears.
        store->setText("endAt", "19:00");  // kept once: later writes leave the copy alone
        writeFile("{}");
        QFile::remove(backupPath);
        clock.runPending();
        EXPECT_FALSE(QFile::exists(backupPath));
    }

    // An empty file loads without error but has no content to keep, so no backup is made.
    writeFile("");
    auto empty = makeStore();
    load(*empty);
    empty->setText("startAt", "10:00");
    clock.runPending();
    EXPECT_FALSE(QFile::exists(backupPath)) << "an empty file has nothing to keep";
}

TEST_F(SettingsStoreTest, FileThatCannotBeKeptBesideIsNotReplaced) {
    writeFile("[\"important\"]");
    auto store = makeStore();
    load(*store);
    // A folder in the way of the copy makes keeping it fail.
    ASSERT_TRUE(QDir().mkpath(path() + QStringLiteral(".bak")));
    test::ConsoleCapture console;
    store->setText("startAt", "10:00");
    clock.runPending();
    EXPECT_EQ(fileBytes(), QByteArray("[\"important\"]"));
    EXPECT_TRUE(console.containsLineStartingWith("Cannot save the settings to " +
                                                 path().toStdString() +
                                                 ": its old content could not be kept"));
    EXPECT_EQ(store->getText("startAt"), std::optional<std::string>("10:00"));
}

TEST_F(SettingsStoreTest, LeftoversOfAnInterruptedWriteAreRemovedAtLoad) {
    writeFile(R"({"kestro.startAt":"09:00"})");
    const QString folder = QFileInfo(path()).absolutePath();
    const auto create = [&](const char* name) {
        QFile file(QDir(folder).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"kestro.startAt":"08:00"})");
    };
    // The two names removed are settings.json followed by a dot and six letters or digits, each
    // logged on its own line. ".bak", seven digits, five characters and another stem are kept, and
    // the real file's value is the one that loads.
    create("settings.json.dFuNcp");
    create("settings.json.A1b2C3");
    for (const char* kept : {"settings.json.bak", "settings.json.1234567", "other.json.dFuNcp",
                             "settings.json.dFuNc"}) {
        create(kept);
    }
    test::ConsoleCapture console;
    auto store = makeStore();
    load(*store);
    QStringList left = QDir(folder).entryList(QDir::Files);
    left.sort();
    EXPECT_EQ(
        left,
        (QStringList{QStringLiteral("other.json.dFuNcp"), QStringLiteral("settings.json"),
                     QStringLiteral("settings.json.1234567"), QStringLiteral("settings.json.bak"),
                     QStringLiteral("settings.json.dFuNc")}));
    EXPECT_EQ(console.lines().size(), 2u);
    EXPECT_TRUE(
        console.containsLineStartingWith("Removed " + folder.toStdString() + "/settings.json."));
    EXPECT_EQ(store->getText("startAt"), std::optional<std::string>("09:00"));
}

TEST_F(SettingsStoreTest, BrokenFileFailsEveryObtainAndIsNeverOverwritten) {
    struct Case {
        const char* name;
        QByteArray content;
        const char* says;
    };
    // The nested case has 100,000 brackets each way, beyond the depth of 128 the message names,
    // and is reported through the same error as the other two cases.
    const Case cases[] = {
        {"lone brace", "{", "parse error"},
        {"number out of range", R"({"kestro.startAt":"09:30","kestro.x":1e400})",
         "number overflow"},
        {"a hundred thousand nested arrays",
         "{\"kestro.x\":" + QByteArray(100000, '[') + QByteArray(100000, ']') + "}",
         "nested deeper than 128 levels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(c.content);
        auto store = makeStore();
        // Each case fails obtain twice, so a failed load is not remembered as success. isLoaded
        // stays false, and a setText tried anyway leaves the file byte for byte as it was.
        for (int attempt = 1; attempt <= 2; ++attempt) {
            SCOPED_TRACE(attempt);
            auto obtained = store->obtain();
            clock.runPending();
            ASSERT_TRUE(obtained.hasError());
            // If get did not throw, nothing here would fail. The hasError check above is what
            // requires the failure.
            try {
                (void)obtained.get();
            } catch (const SettingsFormatError& e) {
                EXPECT_TRUE(std::string(e.what()).starts_with(
                    "The settings file " + path().toStdString() + " is not valid JSON: "))
                    << e.what();
                EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
            }
            EXPECT_FALSE(store->isLoaded());
            store->setText("startAt", "10:00");  // what a caller might still try
            clock.runPending();
        }
        EXPECT_EQ(fileBytes(), c.content);
    }

    writeFile("{");
    // The store is made while the file is broken, but it does not read the file until obtain. So
    // the first obtain after the file is mended loads the fixed content.
    auto store = makeStore();

    writeFile(R"({"kestro.endAt":"19:00"})");  // mended by hand: the next obtain loads it
    load(*store);
    EXPECT_EQ(store->getText("endAt"), std::optional<std::string>("19:00"));
}

TEST_F(SettingsStoreTest, ConcurrentObtainsShareOneLoad) {
    auto store = makeStore();
    // Both obtains come before the loop runs, so they share one load. The credential store is read
    // once and both settle to the same store.
    auto first = store->obtain();
    auto second = store->obtain();
    clock.runPending();
    ASSERT_TRUE(first.isSettled());
    ASSERT_TRUE(second.isSettled());
    EXPECT_EQ(first.get(), store.get());
    EXPECT_EQ(second.get(), store.get());
    EXPECT_EQ(credentials.reads, 1);

    // A caller's next step never runs inside its call to obtain, loaded or not.
    auto later = store->obtain();
    // A third obtain on a loaded store still settles only on the next runPending, and it reads
    // nothing again.
    EXPECT_FALSE(later.isSettled()) << "a loaded store completed inside the call";
    clock.runPending();
    ASSERT_TRUE(later.isSettled());
    EXPECT_EQ(later.get(), store.get());
    EXPECT_EQ(credentials.reads, 1);
}

TEST_F(SettingsStoreTest, ValueOfAnotherTypeIsATypeErrorForItsReader) {
    // A member of the wrong JSON type throws SettingsTypeError only from its own reader; the other
    // member still reads.
    writeFile(R"({"kestro.startAt":930,"kestro.endAt":"18:00"})");
    auto store = makeStore();
    load(*store);
    EXPECT_THROW(store->getText("startAt"), SettingsTypeError);
    EXPECT_EQ(store->getText("endAt"), std::optional<std::string>("18:00"));
}

TEST_F(SettingsStoreTest, TokenLivesInTheCredentialStoreNeverInTheFile) {
    credentials.entries["jiraToken"] = "old-token";
    auto store = makeStore();
    load(*store);
    EXPECT_EQ(store->getText("jiraToken"), std::optional<std::string>("old-token"));

    // The new token reads back at once and reaches the credential store on the next run of the
    // loop, and "token" never appears in the file. An empty token is stored there too, and reloads
    // as empty rather than absent.
    store->setText("jiraToken", "new-token");
    store->setText("startAt", "09:15");
    EXPECT_EQ(store->getText("jiraToken"), std::optional<std::string>("new-token"));
    clock.runPending();
    EXPECT_EQ(credentials.entries["jiraToken"], "new-token");
    EXPECT_FALSE(fileBytes().contains("token")) << fileBytes().toStdString();

    store->setText("jiraToken", "");
    clock.runPending();
    auto reloaded = makeStore();
    load(*reloaded);
    EXPECT_EQ(reloaded->getText("jiraToken"), std::optional<std::string>(""));
}

TEST_F(SettingsStoreTest, TokenInTheFileMovesToTheCredentialStoreOnceItConfirms) {
    writeFile(R"({"kestro.jiraToken":"file-token","kestro.startAt":"08:30"})");
    // With credential writes held, the token stays in the file. It is deleted from the file only
    // after the credential store confirms the write, so an unconfirmed write cannot lose the only
    // copy.
    credentials.holdWrites = true;
    auto store = makeStore();
    auto obtained = store->obtain();
    clock.runPending();
    EXPECT_TRUE(fileBytes().contains("file-token")) << "removed before the credential store had it";

    credentials.releaseHeldWrites();
    clock.runPending();
    ASSERT_TRUE(obtained.isSettled());
    EXPECT_EQ(store->getText("jiraToken"), std::optional<std::string>("file-token"));
    EXPECT_EQ(credentials.entries["jiraToken"], "file-token");
    EXPECT_EQ(fileJson(), ordered_json::parse(R"({"kestro.startAt":"08:30"})"));
}

TEST_F(SettingsStoreTest, TokenMemberThatIsNotATextLeavesTheFile) {
    for (const char* token : {"12345", "true", "null", R"({"t":"x"})"}) {
        SCOPED_TRACE(token);
        // A token that is not a string is removed from the file at load and logged, and it reads
        // as absent. The other member is kept.
        writeFile(QByteArray(R"({"kestro.jiraToken":)") + token + R"(,"theme":1})");
        test::ConsoleCapture console;
        auto store = makeStore();
        load(*store);
        EXPECT_EQ(store->getText("jiraToken"), std::nullopt);
        EXPECT_EQ(fileJson(), ordered_json::parse(R"({"theme":1})"));
        EXPECT_TRUE(console.containsLineStartingWith("The settings file " + path().toStdString() +
                                                     " held a Jira token that is not a text"));
    }
}

TEST_F(SettingsStoreTest, CopyOfTheTokenInTheFileGoesWhenTheCredentialStoreHasOne) {
    writeFile(R"({"kestro.jiraToken":"stale","kestro.endAt":"18:00"})");
    // When both hold a token, the credential store's wins, and the copy in the file is deleted at
    // load.
    credentials.entries["jiraToken"] = "current";
    auto store = makeStore();
    load(*store);
    EXPECT_EQ(store->getText("jiraToken"), std::optional<std::string>("current"));
    EXPECT_EQ(fileJson(), ordered_json::parse(R"({"kestro.endAt":"18:00"})"));
}

TEST_F(SettingsStoreTest, WithoutACredentialStoreAFileTokenIsUsedUntilANewOneIsTypedForThisRun) {
    test::ConsoleCapture console;
    credentials.reachable = false;
    writeFile(R"({"kestro.jiraToken":"file-token"})");
    auto store = makeStore();
    load(*store);
    EXPECT_EQ(store->getText("jiraToken"), std::optional<std::string>("file-token"));
    EXPECT_EQ(console.lines().size(), 1u);
    EXPECT_TRUE(console.containsLineStartingWith("Credential store unavailable"));

    // Kept while it is the only copy of the user's token.
    store->setText("startAt", "06:00");
    clock.runPending();
    EXPECT_EQ(fileJson(),
              ordered_json::parse(R"({"kestro.jiraToken":"file-token","kestro.startAt":"06:00"})"));

    // A typed token lives in memory only, and the message is logged again when it is set, making
    // two. The old token leaves the file, so the next run starts with no token.
    store->setText("jiraToken", "typed-token");
    store->setText("startAt", "07:00");
    clock.runPending();
    EXPECT_EQ(store->getText("jiraToken"), std::optional<std::string>("typed-token"));
    EXPECT_EQ(console.count("Credential store unavailable (no keyring here); the Jira token is "
                            "kept in memory for this run only"),
              2);
    EXPECT_EQ(fileJson(), ordered_json::parse(R"({"kestro.startAt":"07:00"})"))
        << "the old token would come back at the next start";

    auto nextRun = makeStore();
    load(*nextRun);
    EXPECT_EQ(nextRun->getText("jiraToken"), std::nullopt);
}

TEST_F(SettingsStoreTest, FailedWriteLeavesTheOldFileWholeAndKeepsTheValueInMemory) {
    writeFile(R"({"kestro.startAt":"09:00"})");
    auto store = makeStore();
    load(*store);
    test::ConsoleCapture console;

    {
        // An 8-byte file size limit makes the write fail partway. The old file is left whole, and
        // the new value stays readable from memory.
        const test::FileSizeLimit fullDisk(8);
        store->setText("startAt", "10:00");
        clock.runPending();
    }

    EXPECT_EQ(fileBytes(), QByteArray(R"({"kestro.startAt":"09:00"})"));
    EXPECT_EQ(store->getText("startAt"), std::optional<std::string>("10:00"));
    EXPECT_TRUE(console.containsLineStartingWith("Cannot save the settings to "));
}

TEST_F(SettingsStoreTest, WithoutAFileLocationNothingIsWrittenAndTheValueStaysInMemory) {
    test::ConsoleCapture console;
    // An empty path means no folder is known. Loading still works, each write only logs a line,
    // and values stay in memory.
    SettingsStore store(clock, credentials, QString());
    load(store);
    store.setText("endAt", "18:00");
    clock.runPending();
    EXPECT_EQ(store.getText("endAt"), std::optional<std::string>("18:00"));
    EXPECT_EQ(
        console.lines(),
        std::vector<std::string>{"Cannot save the settings: no application data folder is known"});
}

}  // namespace
}  // namespace kestro::app::settings
