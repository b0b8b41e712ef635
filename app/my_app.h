#pragma once

#include <QWidget>
#include <functional>

#include "app/app_services.h"
#include "app/navigation/navigator.h"

namespace kestro::app::tray {
class TrayIcon;
}

namespace kestro::app {

// Finds an asset delivered beside the application library by its key.
using AssetResolver = std::function<QString(const QString& key)>;

// The application root: title, theme, the route table, and the start screen as the
// first route.
class MyApp final : public QWidget {
public:
    static constexpr const char* kTitle = "Kestro Time Tracker";
    static constexpr const char* kInitialRoute = "/splash";

    // The main screen shows its tracker in `tray` too, when one is given.
    MyApp(AppServices services, AssetResolver assets, tray::TrayIcon* tray = nullptr,
          QWidget* parent = nullptr);

    navigation::Navigator& navigator() { return *_navigator; }

private:
    navigation::Navigator* _navigator;
};

}  // namespace kestro::app
