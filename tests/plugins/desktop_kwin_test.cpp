// The foreground window under KDE Plasma on Wayland: the reader against a real KWin,
// headless on a private session bus (tests/support/with_kwin.sh), with native Wayland
// windows of Qt's own in two programs of their own names (foot cannot run on KWin's virtual
// output), activated in turn as KWin does for a new window and as a script of the test's
// own does for an old one.
#include "plugins/active_window/foreground_window_kwin.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "plugins/active_window/foreground_window_wlroots.h"
#include "tests/support/event_loop.h"
#include "tests/support/foreground_reading.h"

namespace kestro {
namespace {

using plugins::ForegroundWindow;
using test::describe;
using test::nameOf;
using test::Reading;
using test::readTitled;
using test::readWhen;
using test::reasonOf;
using test::titleOf;

// Calls a method of the org.kde.KWin service on the session bus and returns whatever came back,
// reply or error; callers judge its type. QDBus::Block waits up to 10 seconds without running this
// process's event loop.
QDBusMessage callKWin(const QString& path, const QString& interface, const QString& method,
                      const QVariantList& arguments = {}) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"), path, interface, method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
}

// Asks whether KWin holds the script that belongs to this process's reader. Its name comes from
// kwinScriptNameFor of this connection's unique bus name, so a reader in another process has a
// script of another name.
bool scriptLoaded() {
    const QDBusMessage reply =
        callKWin(QStringLiteral("/Scripting"), QStringLiteral("org.kde.kwin.Scripting"),
                 QStringLiteral("isScriptLoaded"),
                 {QString::fromStdString(plugins::kwinScriptNameFor(
                     QDBusConnection::sessionBus().baseService().toStdString()))});
    // An error reply counts as not loaded, and so does a reply with no arguments, whose missing
    // first value converts to false.
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
}

// Activates the window of that title through a KWin script of the test's own, as a click
// on it would.
void activate(const QString& caption) {
    // The XXXXXX is replaced by a unique part and the .js ending is kept. The file is removed when
    // this object goes at the end of the function, after the script is unloaded.
    QTemporaryFile script(QDir::tempPath() + QStringLiteral("/kestro-activate-XXXXXX.js"));
    // ASSERT in a void function returns from that function alone, so a failure here leaves the
    // activation undone and the caller's next read fails too.
    ASSERT_TRUE(script.open());
    // Every window whose caption equals the given one is made active, so the last match wins.
    // workspace.windowList and activeWindow are used where they exist, clientList and activeClient
    // otherwise.
    script.write(
        QStringLiteral("const wanted = \"%1\";\n"
                       "const all = workspace.windowList ? workspace.windowList() : "
                       "workspace.clientList();\n"
                       "for (const window of all) {\n"
                       "    if (window.caption === wanted) {\n"
                       "        if (workspace.windowList) workspace.activeWindow = window;\n"
                       "        else workspace.activeClient = window;\n"
                       "    }\n"
                       "}\n")
            .arg(caption)
            .toUtf8());
    // KWin opens the file by its name, so the bytes must leave this process's buffer before
    // loadScript.
    script.flush();
    const QString name = QStringLiteral("kestro-test-activate");
    const QDBusMessage loaded =
        callKWin(QStringLiteral("/Scripting"), QStringLiteral("org.kde.kwin.Scripting"),
                 QStringLiteral("loadScript"), {script.fileName(), name});
    ASSERT_EQ(loaded.type(), QDBusMessage::ReplyMessage) << loaded.errorMessage().toStdString();
    // loadScript answers with the script's id; a negative id means it was not loaded.
    const int id = loaded.arguments().value(0).toInt();
    ASSERT_GE(id, 0);
    // KWin 6 keeps a script under /Scripting, KWin 5 at the root.
    QDBusMessage ran = callKWin(QStringLiteral("/Scripting/Script%1").arg(id),
                                QStringLiteral("org.kde.kwin.Script"), QStringLiteral("run"));
    // An error at the first path means the script sits at the other, so the same run is asked for
    // there.
    if (ran.type() == QDBusMessage::ErrorMessage) {
        ran = callKWin(QStringLiteral("/%1").arg(id), QStringLiteral("org.kde.kwin.Script"),
                       QStringLiteral("run"));
    }
    ASSERT_EQ(ran.type(), QDBusMessage::ReplyMessage) << ran.errorMessage().toStdString();
    // It runs as KWin reads it, on a thread of KWin's: unloaded once it has.
    test::spinFor(300);
    // Unloaded by the same name it was loaded under; the reply is not checked.
    callKWin(QStringLiteral("/Scripting"), QStringLiteral("org.kde.kwin.Scripting"),
             QStringLiteral("unloadScript"), {name});
}

// A window of a program named as the test wishes: the test window under that file name.
class QtWindow {
public:
    // Starts the window program with the Wayland platform forced, its errors shown with the test's
    // own and its output kept to read. A first full line on that output is waited for as the sign
    // of a window.
    QtWindow(const QString& program, const QString& title) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        _process.setProcessEnvironment(environment);
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _process.start(program, {title, QStringLiteral("org.kestro.TestWindow")});
        if (!_process.waitForStarted() ||
            !test::spinUntil([&] { return _process.canReadLine(); })) {
            // A constructor cannot return a result, so a failure is only recorded and the test
            // goes on with this object.
            ADD_FAILURE() << program.toStdString() << " showed no window";
        }
    }
    // Closing the program's input is its sign to end; one that has not ended within 5 seconds is
    // killed and waited for.
    ~QtWindow() {
        _process.closeWriteChannel();
        if (!_process.waitForFinished(5000)) {
            _process.kill();
            _process.waitForFinished();
        }
    }
    QtWindow(const QtWindow&) = delete;
    QtWindow& operator=(const QtWindow&) = delete;

    // Each line the program reads is a new title, so a title must hold no newline. Waiting until
    // the bytes are written has them sent before the next read.
    void retitle(const std::string& title) {
        _process.write(QByteArray::fromStdString(title + "\n"));
        _process.waitForBytesWritten();
    }

private:
    QProcess _process;
};

// The one test window program is copied under two names for the whole suite. The reader names a
// program by its process's file, so the windows of each copy get a name of their own.
class DesktopKWinTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        programs = std::make_unique<QTemporaryDir>();
        for (const QString& name :
             {QStringLiteral("kestro_ledger"), QStringLiteral("kestro_sketch")}) {
            QFile::copy(QStringLiteral(KESTRO_WAYLAND_TEST_WINDOW), programs->filePath(name));
            QFile::setPermissions(programs->filePath(name), QFile::ReadOwner | QFile::ExeOwner);
        }
    }
    static void TearDownTestSuite() { programs.reset(); }

    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("KESTRO_START_KWIN"))
            << "run under tests/support/with_kwin.sh";
        // loadedReader judges its reader ready by scriptLoaded, which a script left by an earlier
        // test would make true at once.
        ASSERT_FALSE(scriptLoaded()) << "a test before left the script loaded";
    }

    static QString program(const char* name) {
        return programs->filePath(QString::fromLatin1(name));
    }

    // Reads until KWin reports the script loaded, for up to 30 seconds. It uses EXPECT rather than
    // ASSERT because gtest's ASSERT cannot be used in a function that returns a value.
    static std::unique_ptr<plugins::ForegroundWindowReader> loadedReader() {
        auto reader = plugins::makeKWinForegroundWindowReader();
        // A KWin that has just started may refuse the first load; the reader tries again at
        // its reads, as the program's 5-second looks do.
        EXPECT_TRUE(test::spinUntil(
            [&reader] {
                reader->read();
                return scriptLoaded();
            },
            30000))
            << "KWin did not load the script";
        return reader;
    }

    static inline std::unique_ptr<QTemporaryDir> programs;
};

TEST_F(DesktopKWinTest, NamesTheActivatedWindowsProgramByItsProcessAsWindowsAreActivatedInTurn) {
    const auto reader = loadedReader();
    QtWindow ledger(program("kestro_ledger"), QStringLiteral("kestro ledger"));
    Reading reading = readTitled(*reader, "kestro ledger");
    ASSERT_EQ(titleOf(reading), "kestro ledger") << describe(reading);
    EXPECT_EQ(nameOf(reading), "kestro_ledger") << describe(reading);
    // This is the path of the copy, not of the program it was copied from, so the file is found
    // from the process itself.
    EXPECT_EQ(std::get<ForegroundWindow>(reading).exe, program("kestro_ledger").toStdString());

    QtWindow sketch(program("kestro_sketch"), QStringLiteral("kestro sketch"));
    reading = readTitled(*reader, "kestro sketch");
    ASSERT_EQ(titleOf(reading), "kestro sketch") << describe(reading);
    EXPECT_EQ(nameOf(reading), "kestro_sketch") << describe(reading);

    // ledger, now behind sketch, gets the focus only through the script, unlike a new window,
    // which KWin activates itself.
    activate(QStringLiteral("kestro ledger"));
    reading = readTitled(*reader, "kestro ledger");
    ASSERT_EQ(titleOf(reading), "kestro ledger") << describe(reading);
    EXPECT_EQ(nameOf(reading), "kestro_ledger") << describe(reading);

    // The active window's new title, as the rules that hide by title need it.
    ledger.retitle("Отчёт vinor_ draft");
    reading = readTitled(*reader, "Отчёт vinor_ draft");
    EXPECT_EQ(titleOf(reading), "Отчёт vinor_ draft") << describe(reading);
    EXPECT_EQ(nameOf(reading), "kestro_ledger") << describe(reading);
    // The window behind keeps its title to itself.
    sketch.retitle("kestro sketch renamed");
    test::spinFor(300);
    // After 300 ms for the title change of the window behind to arrive, the reading must still be
    // of ledger.
    EXPECT_EQ(titleOf(reader->read()), "Отчёт vinor_ draft");
}

TEST_F(DesktopKWinTest, TheScriptIsUnloadedWhenTheReaderEnds) {
    auto reader = loadedReader();
    ASSERT_TRUE(scriptLoaded());
    // Checked at once, with no events run in between, so the unload must happen while the reader
    // is destroyed.
    reader.reset();
    EXPECT_FALSE(scriptLoaded());
}

TEST_F(DesktopKWinTest, ASecondProgramThatReadsAndEndsLeavesTheFirstItsScript) {
    const auto reader = loadedReader();
    QtWindow window(program("kestro_ledger"), QStringLiteral("kestro first tracker"));
    ASSERT_EQ(titleOf(readTitled(*reader, "kestro first tracker")), "kestro first tracker");

    // A separate program with a reader of its own, on another bus connection and so with a script
    // of another name.
    QProcess second;
    second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    second.start(QStringLiteral(KESTRO_KWIN_READER_PROCESS));
    // Waited on by spinning the event loop instead of blocking, so this process keeps serving its
    // own reader meanwhile.
    ASSERT_TRUE(test::spinUntil([&] { return second.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardOutput().contains("kestro first tracker"));

    // The second program's end took only its own script: this reader's is still loaded and still
    // passes on a new title.
    ASSERT_TRUE(scriptLoaded());
    window.retitle("kestro first tracker, still told");
    const Reading reading = readTitled(*reader, "kestro first tracker, still told");
    EXPECT_EQ(titleOf(reading), "kestro first tracker, still told") << describe(reading);
}

TEST_F(DesktopKWinTest, ACallFromAnotherConnectionThanKWinsIsRefusedAndChangesNothing) {
    const auto reader = loadedReader();
    QtWindow window(program("kestro_ledger"), QStringLiteral("kestro genuine"));
    ASSERT_EQ(titleOf(readTitled(*reader, "kestro genuine")), "kestro genuine");

    // The very call the script makes, from a program that is not KWin.
    QProcess impostor;
    // The script's WindowActivated call, made by gdbus straight to this process's reader with
    // made-up arguments.
    impostor.start(
        QStringLiteral("gdbus"),
        {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
         QDBusConnection::sessionBus().baseService(), QStringLiteral("--object-path"),
         QString::fromLatin1(plugins::kKWinFocusPath), QStringLiteral("--method"),
         QString::fromLatin1(plugins::kKWinFocusInterface) + QStringLiteral(".WindowActivated"),
         QStringLiteral("1"), QStringLiteral("impostor"), QStringLiteral("impostor"),
         QStringLiteral("kestro impostor")});
    // Answered from this process's own event loop.
    ASSERT_TRUE(test::spinUntil([&] { return impostor.state() == QProcess::NotRunning; }));
    // The reader answers the foreign caller with an error whose text holds AccessDenied; gdbus
    // prints it and exits with a non-zero status.
    EXPECT_NE(impostor.exitCode(), 0);
    EXPECT_TRUE(impostor.readAllStandardError().contains("AccessDenied"));

    const Reading reading = reader->read();
    EXPECT_EQ(titleOf(reading), "kestro genuine") << describe(reading);
    EXPECT_EQ(nameOf(reading), "kestro_ledger") << describe(reading);
}

TEST_F(DesktopKWinTest, AKWinThatEndsCannotTellAndOneThatComesBackIsToldTheScriptAgain) {
    const auto reader = loadedReader();
    {
        QtWindow before(program("kestro_ledger"), QStringLiteral("kestro before"));
        ASSERT_EQ(titleOf(readTitled(*reader, "kestro before")), "kestro before");
        // KESTRO_STOP_KWIN ends KWin while the window still exists; the reader is then read until
        // its reading carries a reason.
        ASSERT_EQ(QProcess::execute(qEnvironmentVariable("KESTRO_STOP_KWIN"), {}), 0);
        const Reading gone =
            readWhen(*reader, [](const Reading& r) { return reasonOf(r).has_value(); });
        ASSERT_TRUE(reasonOf(gone)) << describe(gone);
        EXPECT_NE(reasonOf(gone)->find("KWin is not on the session bus"), std::string::npos)
            << *reasonOf(gone);
    }
    ASSERT_EQ(QProcess::execute(qEnvironmentVariable("KESTRO_START_KWIN"), {}), 0);
    // Read every few seconds by the tracker; a KWin that is not ready for the script at its
    // start is given it at a later read.
    ASSERT_TRUE(test::spinUntil([&] {
        reader->read();
        return scriptLoaded();
    })) << "the new KWin was not given the script";
    // The window is shown only once the script is loaded again, so its activation reaches the
    // reader through the new KWin.
    QtWindow after(program("kestro_sketch"), QStringLiteral("kestro after"));
    const Reading reading = readTitled(*reader, "kestro after");
    EXPECT_EQ(titleOf(reading), "kestro after") << describe(reading);
    EXPECT_EQ(nameOf(reading), "kestro_sketch") << describe(reading);
}

TEST_F(DesktopKWinTest, APlasmaSessionIsReadThroughKWinWhichListsNoToplevelsToOthers) {
    // Under KWin the wlroots reader cannot be made and comes back null.
    EXPECT_EQ(plugins::makeWlrootsForegroundWindowReader(), nullptr);
    // With a Wayland session of KDE, forThisPlatform must pick the KWin reader, which names the
    // window by its program.
    qputenv("XDG_SESSION_TYPE", "wayland");
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    {
        const auto reader = plugins::ForegroundWindowReader::forThisPlatform();
        QtWindow window(program("kestro_sketch"), QStringLiteral("kestro chosen"));
        const Reading reading = readTitled(*reader, "kestro chosen");
        EXPECT_EQ(nameOf(reading), "kestro_sketch") << describe(reading);
    }
    // Once the chosen reader has gone out of scope its script is gone too; this is waited for
    // while events run.
    EXPECT_TRUE(test::spinUntil([] { return !scriptLoaded(); }));
}

}  // namespace
}  // namespace kestro
