#pragma once

#include <QLabel>
#include <QVBoxLayout>
#include <vector>

#include "app/app_services.h"
#include "app/booking/waiting_list_state.h"
#include "app/navigation/navigation.h"
#include "app/navigation/stateful_screen.h"

namespace kestro::app::screens {

// The bookings that have not reached Jira, opened over the main screen: each with its
// issue, interval, minutes and why it waits, and for those that wait for the user the
// buttons "Отправить снова" and "Удалить". The back control returns to the main screen.
class WaitingListScreen final : public navigation::StatefulScreen {
public:
    WaitingListScreen(AppServices services, navigation::Navigation& navigation);

    booking::WaitingListState& listState() const;

protected:
    std::unique_ptr<navigation::ScreenState> createState() override;
    void build() override;

private:
    AppServices _services;
    navigation::Navigation& _navigation;
    QVBoxLayout* _rows;
    QLabel* _empty;
    // What the rows on the screen were made from.
    std::vector<booking::WaitingRow> _shownRows;
};

}  // namespace kestro::app::screens
