#include "app/screens/profile_screen.h"

#include <QVBoxLayout>

#include "app/screens/app_bar.h"

namespace kestro::app::screens {

ProfileScreen::ProfileScreen(base::Clock& clock, navigation::Navigation& navigation)
    : _clock(clock) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppBar(
        QStringLiteral("Настройки"), [&navigation] { navigation.pop(); }, this));
    layout->addStretch();
}

std::unique_ptr<navigation::ScreenState> ProfileScreen::createState() {
    return std::make_unique<navigation::ScreenState>(_clock);
}

}  // namespace kestro::app::screens
