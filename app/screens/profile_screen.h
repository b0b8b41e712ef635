#pragma once

#include "app/navigation/navigation.h"
#include "app/navigation/stateful_screen.h"
#include "base/clock.h"

namespace kestro::app::screens {

// The settings screen, opened over the main screen; its back control returns to it.
class ProfileScreen final : public navigation::StatefulScreen {
public:
    ProfileScreen(base::Clock& clock, navigation::Navigation& navigation);

protected:
    std::unique_ptr<navigation::ScreenState> createState() override;
    void build() override {}

private:
    base::Clock& _clock;
};

}  // namespace kestro::app::screens
