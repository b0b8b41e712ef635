// The host window with the real engine and application library, on a real X server.
#include "host/linux/host_window.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <iostream>
#include <sstream>

#include "tests/support/event_loop.h"

namespace kestro::host {
namespace {

// Counts Show events rather than sampling isVisible, so a hide followed by a second show still
// shows up as a count of two even though the window ends visible.
class ShowCounter final : public QObject {
public:
    int shows = 0;

protected:
    // Only QEvent::Show is counted; the base result is returned for every event, so the filter
    // observes without swallowing anything.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            ++shows;
        }
        return QObject::eventFilter(watched, event);
    }
};

engine::EngineProject projectIn(const QString& dataFolder) {
    return engine::EngineProject::fromDataFolder(dataFolder);
}

// OpenWindow must return with the window still hidden; it becomes visible only once the engine
// draws, within 5 s. After a further 3.5 s of frames, the show count must still be exactly 1.
TEST(HostWindow, StaysHiddenUntilTheFirstFrameThenIsShownOnce) {
    const QString data = qEnvironmentVariable("KESTRO_BUILD_DIR") + QStringLiteral("/data");
    HostWindow window(projectIn(data));
    ShowCounter counter;
    window.installEventFilter(&counter);

    ASSERT_TRUE(
        window.OpenWindow(QStringLiteral("kestro_time_tracker"), QPoint(10, 10), QSize(1280, 720)));
    EXPECT_FALSE(window.isVisible()) << "shown before the engine drew anything";
    EXPECT_EQ(counter.shows, 0);

    test::spinUntil([&] { return window.isVisible(); }, 5000);
    ASSERT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("kestro_time_tracker"));
    EXPECT_EQ(window.size(), QSize(1280, 720));

    test::spinFor(3500);  // the main screen replaces the start screen: many more frames
    EXPECT_EQ(counter.shows, 1);
    EXPECT_TRUE(window.isVisible());
}

// An empty data folder has no application library, so OpenWindow fails and the reason goes to
// std::cerr, which is redirected into a buffer.
TEST(HostWindow, WithoutTheApplicationLibraryNoWindowIsEverShown) {
    QTemporaryDir emptyData;
    std::ostringstream errors;
    auto* previous = std::cerr.rdbuf(errors.rdbuf());
    bool opened = false;
    {
        HostWindow window(projectIn(emptyData.path()));
        ShowCounter counter;
        window.installEventFilter(&counter);
        opened = window.OpenWindow(QStringLiteral("kestro_time_tracker"), QPoint(10, 10),
                                   QSize(1280, 720));
        test::spinFor(300);
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(counter.shows, 0);
    }
    std::cerr.rdbuf(previous);
    EXPECT_FALSE(opened);
    EXPECT_NE(errors.str().find("Failed to create view controller.\n"), std::string::npos)
        << errors.str();
}

// A stopped engine gives nullptr and logs why. A running one returns the same registrar for a
// repeated name and a different one for another name.
TEST(Engine, GivesPluginRegistrarsOnlyWhileRunning) {
    QTemporaryDir emptyData;
    QWidget view;
    engine::Engine stopped(projectIn(emptyData.path()), view);
    std::ostringstream errors;
    auto* previous = std::cerr.rdbuf(errors.rdbuf());
    const bool ran = stopped.run();
    engine::PluginRegistrar* registrar = stopped.registrarForPlugin("UrlOpenerPlugin");
    std::cerr.rdbuf(previous);
    EXPECT_FALSE(ran);
    EXPECT_EQ(registrar, nullptr);
    EXPECT_NE(errors.str().find("Cannot get plugin registrar on an engine that isn't running; "
                                "call Run first."),
              std::string::npos)
        << errors.str();

    const QString data = qEnvironmentVariable("KESTRO_BUILD_DIR") + QStringLiteral("/data");
    engine::Engine running(projectIn(data), view);
    ASSERT_TRUE(running.run());
    engine::PluginRegistrar* first = running.registrarForPlugin("UrlOpenerPlugin");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->pluginName(), "UrlOpenerPlugin");
    EXPECT_EQ(running.registrarForPlugin("UrlOpenerPlugin"), first);
    EXPECT_NE(running.registrarForPlugin("AlertDialogPlugin"), first);
}

// The quit is posted to the engine's clock before any frame is scheduled, so the loop ends before
// the frame that would reveal the window. Scheduling again after the loop has ended must not
// reveal it either.
TEST(Engine, QuitEndsTheLoopAndTheFrameTheHostWaitsForNeverComes) {
    QTemporaryDir emptyData;
    QWidget window;
    auto* view = new QWidget(&window);
    engine::Engine engine(projectIn(emptyData.path()), *view);
    bool revealed = false;
    // As a second start's entry point does: its quit comes before the host's first frame.
    engine.clock().post([&] { engine.quit(); });
    engine.setNextFrameCallback([&] {
        revealed = true;
        window.show();
    });
    engine.scheduleFrame();
    // Only a quit that does not work lets this run.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(3); });
    // Ten seconds without the quit ends the loop with code 3, so a hang fails the expectation
    // below instead of blocking the test run.
    guard.start(10000);

    EXPECT_EQ(QCoreApplication::exec(), 0);
    engine.scheduleFrame();
    test::spinFor(300);
    EXPECT_FALSE(revealed);
    EXPECT_FALSE(window.isVisible());
}

}  // namespace
}  // namespace kestro::host
