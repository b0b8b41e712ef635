#pragma once

#include <QString>

#include "app/navigation/navigation.h"
#include "app/navigation/stateful_screen.h"
#include "base/clock.h"

namespace kestro::app::screens {

// Gives way to the main screen 3 seconds after the start screen appeared.
class SplashScreenState final : public navigation::ScreenState {
public:
    SplashScreenState(base::Clock& clock, navigation::Navigation& navigation);

    void initState() override;
    void dispose() override;

private:
    navigation::Navigation& _navigation;
    base::Timer _timer;
};

// The start screen: the start picture and "Загрузка..." while the application gets ready.
class SplashScreen final : public navigation::StatefulScreen {
public:
    SplashScreen(base::Clock& clock, navigation::Navigation& navigation, const QString& imagePath);

protected:
    std::unique_ptr<navigation::ScreenState> createState() override;
    void build() override {}

private:
    base::Clock& _clock;
    navigation::Navigation& _navigation;
};

}  // namespace kestro::app::screens
