#include "app/settings/settings_store.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <nlohmann/json.hpp>

#include "tests/support/console_capture.h"
#include "tests/support/fake_credential_store.h"
#include "tests/support/virtual_clock.h"

namespace kestro::app::settings {
namespace {

using nlohmann::ordered_json;

class SettingsStoreTest : public ::testing::Test {
protected:
    QString path() const {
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
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    ordered_json fileJson() const {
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
        EXPECT_TRUE(obtained.isSettled());
        return obtained.get();
    }

    QTemporaryDir _dir;
    test::VirtualClock clock;
    test::FakeCredentialStore credentials{clock};
};

TEST_F(SettingsStoreTest, FirstRunStartsEmptyAndWritesOnlyWhatIsSet) {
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

TEST_F(SettingsStoreTest, FilesThatAreNotAnObjectLoadEmpty) {
    for (const char* content : {"", "[1,2,3]", "\"text\"", "42"}) {
        SCOPED_TRACE(content);
        writeFile(content);
        auto store = makeStore();
        load(*store);
        EXPECT_TRUE(store->isLoaded());
        EXPECT_FALSE(store->getText("startAt").has_value());
    }
}

TEST_F(SettingsStoreTest, BrokenFileFailsEveryObtainAndIsNeverOverwritten) {
    writeFile("{");
    auto store = makeStore();
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        auto obtained = store->obtain();
        clock.runPending();
        ASSERT_TRUE(obtained.hasError());
        EXPECT_THROW(obtained.get(), SettingsFormatError);
        EXPECT_FALSE(store->isLoaded());
    }
    EXPECT_EQ(fileBytes(), QByteArray("{"));

    writeFile(R"({"kestro.endAt":"19:00"})");  // mended by hand: the next obtain loads it
    load(*store);
    EXPECT_EQ(store->getText("endAt"), std::optional<std::string>("19:00"));
}

TEST_F(SettingsStoreTest, ConcurrentObtainsShareOneLoad) {
    auto store = makeStore();
    auto first = store->obtain();
    auto second = store->obtain();
    clock.runPending();
    ASSERT_TRUE(first.isSettled());
    ASSERT_TRUE(second.isSettled());
    EXPECT_EQ(first.get(), store.get());
    EXPECT_EQ(second.get(), store.get());
    EXPECT_EQ(credentials.reads, 1);

    auto later = store->obtain();
    EXPECT_TRUE(later.isSettled()) << "a loaded store completes at once";
    EXPECT_EQ(credentials.reads, 1);
}

TEST_F(SettingsStoreTest, ValueOfAnotherTypeIsATypeErrorForItsReader) {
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

TEST_F(SettingsStoreTest, CopyOfTheTokenInTheFileGoesWhenTheCredentialStoreHasOne) {
    writeFile(R"({"kestro.jiraToken":"stale","kestro.endAt":"18:00"})");
    credentials.entries["jiraToken"] = "current";
    auto store = makeStore();
    load(*store);
    EXPECT_EQ(store->getText("jiraToken"), std::optional<std::string>("current"));
    EXPECT_EQ(fileJson(), ordered_json::parse(R"({"kestro.endAt":"18:00"})"));
}

TEST_F(SettingsStoreTest, WithoutACredentialStoreTheTokenStaysInMemoryAndTheFileKeepsItsCopy) {
    test::ConsoleCapture console;
    credentials.reachable = false;
    writeFile(R"({"kestro.jiraToken":"file-token"})");
    auto store = makeStore();
    load(*store);
    EXPECT_EQ(store->getText("jiraToken"), std::optional<std::string>("file-token"));
    EXPECT_EQ(console.lines().size(), 1u);
    EXPECT_TRUE(console.containsLineStartingWith("Credential store unavailable"));

    store->setText("jiraToken", "typed-token");
    store->setText("startAt", "07:00");
    clock.runPending();
    EXPECT_EQ(store->getText("jiraToken"), std::optional<std::string>("typed-token"));
    EXPECT_FALSE(fileBytes().contains("typed-token"));
    EXPECT_EQ(fileJson(),
              ordered_json::parse(R"({"kestro.jiraToken":"file-token","kestro.startAt":"07:00"})"));
}

TEST_F(SettingsStoreTest, FailedWriteLeavesTheOldFileWholeAndKeepsTheValueInMemory) {
    writeFile(R"({"kestro.startAt":"09:00"})");
    auto store = makeStore();
    load(*store);
    test::ConsoleCapture console;

    // A file size limit makes every write past 8 bytes fail, as a full disk would.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit limited = previous;
    limited.rlim_cur = 8;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    store->setText("startAt", "10:00");
    clock.runPending();
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(fileBytes(), QByteArray(R"({"kestro.startAt":"09:00"})"));
    EXPECT_EQ(store->getText("startAt"), std::optional<std::string>("10:00"));
    EXPECT_TRUE(console.containsLineStartingWith("Cannot save the settings to "));
}

TEST_F(SettingsStoreTest, WithoutAFileLocationNothingIsWrittenAndTheValueStaysInMemory) {
    test::ConsoleCapture console;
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
