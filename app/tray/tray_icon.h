#pragma once

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/app_services.h"
#include "app/tracker/main_screen_state.h"
#include "app/tray/tray_menu.h"
#include "base/future.h"
#include "base/lifetime.h"

namespace kestro::app::tray {

// The tracker in the panel's tray (the StatusNotifierItem on Linux, the notification
// area on Windows): green while a task runs, red while none does, the task and its
// minutes as the tooltip, and a menu that switches the task. It shows the tracker of the
// main screen, which hands itself over at each rebuild; a tracker that has ended is
// never called, and nothing here keeps one alive. Where no tray host exists, the console
// says so once and the window alone shows the state.
class TrayIcon final : public QObject {
public:
    // What the host does for the tray: both are called as events of their own.
    struct Host {
        std::function<void()> bringWindowToFront;
        // Ends the program as closing its window does.
        std::function<void()> closeWindow;
    };

    static constexpr const char* kNoTrayLine =
        "No system tray here: the tracker's state is shown in its window only";

    TrayIcon(AppServices services, Host host);

    // The main screen's tracker, as it is now; called at each rebuild of that screen.
    void follow(tracker::MainScreenState& tracker);

    // What the panel reads, for tests.
    QSystemTrayIcon& icon() { return _icon; }
    QMenu& menu() { return _menu; }

private:
    base::Future<void> loadRecent();
    base::Future<void> remember(std::string key);
    void refresh();
    void rebuildMenu(std::vector<TrayMenuEntry> entries);
    void perform(const TrayMenuEntry& entry);
    tracker::MainScreenState* liveTracker() const;

    AppServices _services;
    Host _host;
    QIcon _runningIcon;
    QIcon _stoppedIcon;
    QMenu _menu;
    QSystemTrayIcon _icon;
    TrayView _view;
    std::vector<TrayMenuEntry> _shownEntries;
    std::optional<bool> _shownRunning;
    tracker::MainScreenState* _tracker = nullptr;
    base::LifetimeToken _trackerAlive;
    // Last, so that it ends first: a coroutine waiting for the settings is dropped before
    // the icon and the menu go.
    base::Lifetime _lifetime;
};

}  // namespace kestro::app::tray
