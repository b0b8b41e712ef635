// The foreground window under GNOME on Wayland: the reader against the project's extension
// in a real GNOME Shell, headless (tests/support/with_gnome_shell.sh), with real native
// Wayland windows of foot, a terminal whose title its shell can change.
#include "plugins/active_window/foreground_window_gnome.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "channels/channel_names.h"
#include "tests/support/console_capture.h"
#include "tests/support/event_loop.h"
#include "tests/support/foot_window.h"
#include "tests/support/foreground_reading.h"

namespace kestro {
namespace {

using plugins::CannotTell;
using plugins::ForegroundWindow;
using test::describe;
using test::extensionOff;
using test::nameOf;
using test::Reading;
using test::readTitled;
using test::readWhen;
using test::reasonOf;
using test::titleOf;
using Foot = test::FootWindow;

bool run(const QString& program, const QStringList& arguments) {
    return QProcess::execute(program, arguments) == 0;
}

// The titles that FocusChanged told, of the sender it was connected with.
class FocusSignals : public QObject {
    Q_OBJECT

public:
    // Of anyone with an empty service.
    FocusSignals(const QString& service) : _service(service) {
        _connected = QDBusConnection::sessionBus().connect(
            _service, kPath, kInterface, QStringLiteral("FocusChanged"), this,
            SLOT(onFocusChanged(uint, QString, QString)));
    }
    ~FocusSignals() override {
        QDBusConnection::sessionBus().disconnect(_service, kPath, kInterface,
                                                 QStringLiteral("FocusChanged"), this,
                                                 SLOT(onFocusChanged(uint, QString, QString)));
    }

    bool connected() const { return _connected; }
    bool heard(const std::string& title) const {
        return std::find(titles.begin(), titles.end(), title) != titles.end();
    }

    std::vector<std::string> titles;

public Q_SLOTS:
    void onFocusChanged(uint, const QString&, const QString& title) {
        titles.push_back(title.toStdString());
    }

private:
    static inline const QString kPath = QStringLiteral("/org/kestro/TimeTracker/Focus");
    static inline const QString kInterface = QStringLiteral("org.kestro.TimeTracker.Focus");
    QString _service;
    bool _connected = false;
};

class DesktopGnomeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            << "run under tests/support/with_private_buses.sh tests/support/with_gnome_shell.sh";
        ASSERT_TRUE(fromShell.connected());
    }

    void TearDown() override {
        // The next test begins with the extension on, as the shell started.
        gnomeExtensions(QStringLiteral("enable"));
    }

    static bool gnomeExtensions(const QString& command) {
        return run(QStringLiteral("gnome-extensions"),
                   {command, QString::fromLatin1(channels::kGnomeExtensionUuid.data(),
                                                 channels::kGnomeExtensionUuid.size())});
    }

    static QString installedFoot() {
        return QFileInfo(QStandardPaths::findExecutable(QStringLiteral("foot")))
            .canonicalFilePath();
    }

    // What the extension says as it happens, which the reader's own asking would hide.
    FocusSignals fromShell{QStringLiteral("org.gnome.Shell")};
};

TEST_F(DesktopGnomeTest, NamesTheFocusedProgramAndFollowsTheFocus) {
    const auto reader = plugins::makeGnomeForegroundWindowReader();
    const std::string foot = installedFoot().toStdString();
    ASSERT_FALSE(foot.empty()) << "foot is not installed";

    Foot first(QStringLiteral("kestro first window"));
    Reading reading = readTitled(*reader, "kestro first window");
    ASSERT_EQ(titleOf(reading), "kestro first window") << describe(reading);
    EXPECT_EQ(std::get<ForegroundWindow>(reading).name, "foot") << describe(reading);
    EXPECT_EQ(std::get<ForegroundWindow>(reading).exe, foot) << describe(reading);

    {
        Foot second(QStringLiteral("kestro second window"));
        reading = readTitled(*reader, "kestro second window");
        ASSERT_EQ(titleOf(reading), "kestro second window") << describe(reading);
        EXPECT_EQ(std::get<ForegroundWindow>(reading).name, "foot") << describe(reading);
    }
    // The closed window's focus goes back to the first.
    reading = readTitled(*reader, "kestro first window");
    EXPECT_EQ(titleOf(reading), "kestro first window") << describe(reading);
    // As each change came, whatever the shell said of the windows of other tests.
    std::vector<std::string> changes;
    for (const std::string& title : fromShell.titles) {
        if (title.ends_with(" window") && (changes.empty() || changes.back() != title)) {
            changes.push_back(title);
        }
    }
    EXPECT_EQ(changes, (std::vector<std::string>{"kestro first window", "kestro second window",
                                                 "kestro first window"}));
}

TEST_F(DesktopGnomeTest, AChangedTitleComesThroughAsTheRulesThatHideByTitleNeed) {
    const auto reader = plugins::makeGnomeForegroundWindowReader();
    Foot window(QStringLiteral("kestro notes"));
    Reading reading = readTitled(*reader, "kestro notes");
    ASSERT_EQ(titleOf(reading), "kestro notes") << describe(reading);

    // The same window, focused all along: only its title tells it apart now.
    for (const std::string title : {"Отчёт vinor_ draft", "kestro notes again"}) {
        SCOPED_TRACE(title);
        window.retitle(title);
        reading = readTitled(*reader, title);
        EXPECT_EQ(titleOf(reading), title) << describe(reading);
        EXPECT_EQ(nameOf(reading), "foot") << describe(reading);
        EXPECT_TRUE(test::spinUntil([&] { return fromShell.heard(title); }))
            << "the extension did not say the new title";
    }
}

TEST_F(DesktopGnomeTest, AProgramWhoseFileWentAwayKeepsItsName) {
    // An upgrade replaces the file under a program that runs on; the kernel then marks the
    // process's link " (deleted)".
    QTemporaryDir folder;
    const QString copy = folder.filePath(QStringLiteral("foot"));
    ASSERT_TRUE(QFile::copy(installedFoot(), copy));
    ASSERT_TRUE(QFile::setPermissions(copy, QFile::ReadOwner | QFile::ExeOwner));
    const auto reader = plugins::makeGnomeForegroundWindowReader();
    Foot window(QStringLiteral("kestro upgraded"), {}, copy);
    Reading reading = readTitled(*reader, "kestro upgraded");
    ASSERT_EQ(titleOf(reading), "kestro upgraded") << describe(reading);
    ASSERT_TRUE(QFile::remove(copy));

    reading = reader->read();
    ASSERT_TRUE(std::holds_alternative<ForegroundWindow>(reading)) << describe(reading);
    EXPECT_EQ(std::get<ForegroundWindow>(reading).name, "foot") << describe(reading);
    EXPECT_EQ(std::get<ForegroundWindow>(reading).exe, copy.toStdString()) << describe(reading);
}

// The application tells the user how to turn the extension on, and the reader leaves the
// console to it.
TEST_F(DesktopGnomeTest, WithoutTheExtensionItSaysSoTillItIsTurnedOnAgain) {
    Foot window(QStringLiteral("kestro while off"));
    ASSERT_TRUE(gnomeExtensions(QStringLiteral("disable")));
    test::ConsoleCapture console;
    const auto reader = plugins::makeGnomeForegroundWindowReader();
    // Before the shell's first answer it cannot tell either, but not for that reason.
    Reading reading = reader->read();
    ASSERT_TRUE(std::holds_alternative<CannotTell>(reading)) << describe(reading);
    EXPECT_FALSE(extensionOff(reading)) << describe(reading);
    reading = readWhen(*reader, extensionOff);
    ASSERT_TRUE(extensionOff(reading)) << describe(reading);
    const std::string reason = std::get<CannotTell>(reading).reason;
    EXPECT_NE(reason.find(channels::kGnomeExtensionUuid), std::string::npos) << reason;
    for (int i = 0; i < 5; ++i) {
        test::spinFor(20);
        EXPECT_TRUE(extensionOff(reader->read())) << i;
    }

    ASSERT_TRUE(gnomeExtensions(QStringLiteral("enable")));
    reading = readTitled(*reader, "kestro while off");
    EXPECT_EQ(titleOf(reading), "kestro while off") << describe(reading);

    // Turned off again under a reader that was told the focus: the shell's word of the
    // change has it know by the first read after, with no read in between to ask.
    ASSERT_TRUE(gnomeExtensions(QStringLiteral("disable")));
    test::spinFor(1000);
    reading = reader->read();
    EXPECT_TRUE(extensionOff(reading)) << describe(reading);
    EXPECT_TRUE(console.lines().empty()) << console.lines().front();
}

TEST_F(DesktopGnomeTest, AFocusChangedFromAnotherConnectionThanTheShellsIsIgnored) {
    const auto reader = plugins::makeGnomeForegroundWindowReader();
    Foot window(QStringLiteral("kestro genuine"));
    Reading reading = readTitled(*reader, "kestro genuine");
    ASSERT_EQ(titleOf(reading), "kestro genuine") << describe(reading);
    // Whatever the reader asked the shell has been answered: only the impostor speaks now.
    test::spinFor(300);

    FocusSignals fromAnyone{QString()};
    ASSERT_TRUE(fromAnyone.connected());
    QDBusConnection bus = QDBusConnection::sessionBus();
    // This very test program, to everyone and straight to the reader's connection.
    const QStringList focusChanged{
        QStringLiteral("--session"),
        QStringLiteral("--object-path"),
        QStringLiteral("/org/kestro/TimeTracker/Focus"),
        QStringLiteral("--signal"),
        QStringLiteral("org.kestro.TimeTracker.Focus.FocusChanged"),
        QStringLiteral("uint32 %1").arg(QCoreApplication::applicationPid()),
        QStringLiteral("'impostor'"),
        QStringLiteral("'kestro impostor'")};
    ASSERT_TRUE(run(QStringLiteral("gdbus"), QStringList{QStringLiteral("emit")} + focusChanged));
    ASSERT_TRUE(
        run(QStringLiteral("gdbus"),
            QStringList{QStringLiteral("emit"), QStringLiteral("--dest"), bus.baseService()} +
                focusChanged));
    ASSERT_TRUE(test::spinUntil([&] { return fromAnyone.titles.size() >= 2; }))
        << fromAnyone.titles.size();
    test::spinFor(100);

    reading = reader->read();
    EXPECT_EQ(titleOf(reading), "kestro genuine") << describe(reading);
    EXPECT_FALSE(fromShell.heard("kestro impostor"));
}

}  // namespace
}  // namespace kestro

#include "desktop_gnome_test.moc"
