/*
 * Builds the application root: the window title, the theme and a navigator that fills the whole
 * widget, then one factory per route and the start route. Each factory holds its own copy of the
 * services and refers to the navigator, a child of this widget, so each push makes a fresh screen.
 */
#include "app/my_app.h"

#include <QVBoxLayout>

#include "app/screens/main_screen.h"
#include "app/screens/profile_screen.h"
#include "app/screens/splash_screen.h"
#include "app/screens/waiting_list_screen.h"
#include "app/theme/theme.h"

namespace kestro::app {

MyApp::MyApp(AppServices services, AssetResolver assets, tray::TrayIcon* tray, QWidget* parent)
    : QWidget(parent), _navigator(new navigation::Navigator(services.clock, this)) {
    setWindowTitle(QString::fromUtf8(kTitle));
    theme::applyTheme(*this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_navigator);

    navigation::Navigator& nav = *_navigator;
    const QString splashImage = assets(QStringLiteral("assets/images/kestro-bg-light.png"));
    nav.setRoutes({
        {"/", [services, &nav,
               tray] { return std::make_unique<screens::MainScreen>(services, nav, tray); }},
        {"/splash",
         [services, &nav, splashImage] {
             return std::make_unique<screens::SplashScreen>(services.clock, nav, splashImage);
         }},
        {"/profile",
         [services, &nav] { return std::make_unique<screens::ProfileScreen>(services, nav); }},
        {"/bookings",
         [services, &nav] { return std::make_unique<screens::WaitingListScreen>(services, nav); }},
    });
    // The routes must be set first, because pushNamed throws for a name it does not hold.
    nav.pushNamed(kInitialRoute);
}

}  // namespace kestro::app
