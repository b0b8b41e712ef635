#include "app/screens/main_screen.h"

#include <QVBoxLayout>

#include "app/screens/app_bar.h"

namespace kestro::app::screens {

MainScreen::MainScreen(AppServices services) : _services(services) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppBar(QStringLiteral("Kestro Time Tracker"), {}, this));
    layout->addStretch();
}

tracker::MainScreenState& MainScreen::tracker() const {
    return static_cast<tracker::MainScreenState&>(*state());
}

std::unique_ptr<navigation::ScreenState> MainScreen::createState() {
    return std::make_unique<tracker::MainScreenState>(_services);
}

void MainScreen::build() {
    // The body that shows the tracker's fields comes with the main screen's view.
}

}  // namespace kestro::app::screens
