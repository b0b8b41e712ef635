#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/app_services.h"
#include "app/navigation/screen_state.h"
#include "base/broadcast.h"

namespace kestro::app::booking {

// One line of the list of bookings that have not reached Jira.
struct WaitingRow {
    std::uint64_t id = 0;
    // "KT-2 · 16.12.2026 10:15–11:15 · 60 мин"
    std::string title;
    // Why it waits, in plain Russian.
    std::string reason;
    // Only the user moves it on.
    bool needsUser = false;
    bool canRetry = false;
    bool canRemove = false;

    bool operator==(const WaitingRow&) const = default;
};

// The state of the list of waiting bookings, opened from the main screen's lines: every
// booking the outbox holds, why it waits, and the user's two decisions for those that
// wait for him. It follows the outbox while it is shown.
class WaitingListState final : public navigation::ScreenState {
public:
    explicit WaitingListState(AppServices services);

    void initState() override;
    void dispose() override;

    const std::vector<WaitingRow>& rows() const { return _rows; }

    // "Отправить снова" and "Удалить".
    void retry(std::uint64_t id);
    void remove(std::uint64_t id);

private:
    void rebuild();

    AppServices _services;
    std::vector<WaitingRow> _rows;
    base::Subscription _changes;
};

}  // namespace kestro::app::booking
