/*
 * The start screen and its state. The widget centres the picture and the loading label between two
 * stretches. createState gives the state the same clock and navigation. The state's initState
 * starts a one-shot 3-second timer that calls replaceAllNamed("/").
 */
#include "app/screens/splash_screen.h"

#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>
#include <chrono>

namespace kestro::app::screens {

using namespace std::chrono_literals;

SplashScreenState::SplashScreenState(base::Clock& clock, navigation::Navigation& navigation)
    : navigation::ScreenState(clock), _navigation(navigation) {}

void SplashScreenState::initState() {
    _timer =
        clock().startTimer(3s, base::TimerMode::Once, [this] { _navigation.replaceAllNamed("/"); });
}

void SplashScreenState::dispose() {
    // The timer callback captures this, so cancelling it before the base dispose keeps it from
    // running against a state that is gone.
    _timer.cancel();
    navigation::ScreenState::dispose();
}

SplashScreen::SplashScreen(base::Clock& clock, navigation::Navigation& navigation,
                           const QString& imagePath)
    : _clock(clock), _navigation(navigation) {
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    auto* picture = new QLabel(this);
    picture->setPixmap(QPixmap(imagePath));
    picture->setAlignment(Qt::AlignCenter);
    layout->addWidget(picture);
    auto* loading = new QLabel(QStringLiteral("Загрузка..."), this);
    loading->setAlignment(Qt::AlignCenter);
    loading->setStyleSheet(QStringLiteral("color: black; font-size: 24px;"));
    layout->addWidget(loading);
    layout->addStretch();
}

std::unique_ptr<navigation::ScreenState> SplashScreen::createState() {
    return std::make_unique<SplashScreenState>(_clock, _navigation);
}

}  // namespace kestro::app::screens
