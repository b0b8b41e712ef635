#pragma once

#include "app/app_services.h"
#include "app/navigation/stateful_screen.h"
#include "app/tracker/main_screen_state.h"

namespace kestro::app::screens {

// The working screen of the application; its state is the running tracker.
class MainScreen final : public navigation::StatefulScreen {
public:
    explicit MainScreen(AppServices services);

    tracker::MainScreenState& tracker() const;

protected:
    std::unique_ptr<navigation::ScreenState> createState() override;
    void build() override;

private:
    AppServices _services;
};

}  // namespace kestro::app::screens
