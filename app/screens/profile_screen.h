#pragma once

#include <QLabel>
#include <array>

#include "app/app_services.h"
#include "app/navigation/navigation.h"
#include "app/navigation/stateful_screen.h"
#include "app/profile/profile_screen_state.h"
#include "app/screens/outlined_text_field.h"

namespace kestro::app::screens {

// The settings screen, opened over the main screen: the Jira token and the times of the
// working day. Saving starts a new main screen; the back control leaves everything as it
// was.
class ProfileScreen final : public navigation::StatefulScreen {
public:
    ProfileScreen(AppServices services, navigation::Navigation& navigation);

    profile::ProfileScreenState& profileState() const;
    OutlinedTextField& field(profile::ProfileScreenState::Field field) const {
        return *_fields[field];
    }

protected:
    std::unique_ptr<navigation::ScreenState> createState() override;
    void build() override;

private:
    AppServices _services;
    navigation::Navigation& _navigation;
    std::array<OutlinedTextField*, profile::ProfileScreenState::kFieldCount> _fields{};
    QLabel* _timeZone;
    int _loadsShown = 0;
};

}  // namespace kestro::app::screens
