#pragma once

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <vector>

#include "app/app_services.h"
#include "app/navigation/navigation.h"
#include "app/navigation/stateful_screen.h"
#include "app/tracker/main_screen_state.h"

namespace kestro::app::tray {
class TrayIcon;
}

namespace kestro::app::screens {

// The working screen of the application; its state is the running tracker. A rebuild
// brings the widgets that exist up to date; the issue rows are made anew only when the
// tracker's rows change, so focus and scroll position survive every minute tick.
class MainScreen final : public navigation::StatefulScreen {
public:
    static constexpr const char* kGreen = "#4CAF50";
    static constexpr const char* kRedAccent = "#FF5252";
    static constexpr const char* kRed = "#F44336";
    static constexpr const char* kBlue = "#2196F3";

    // The tray, when there is one, shows the tracker after each rebuild.
    MainScreen(AppServices services, navigation::Navigation& navigation,
               tray::TrayIcon* tray = nullptr);

    tracker::MainScreenState& tracker() const;

    // The rows shown now, for tests and benchmarks: how many widgets were made.
    int rowsMade() const { return _rowsMade; }

protected:
    std::unique_ptr<navigation::ScreenState> createState() override;
    void build() override;

private:
    void buildRows(const tracker::TrackerFields& fields);
    // A label or a button, green or red with its text.
    template <typename Line>
    void setStatusLine(Line& line, bool good, const QString& goodText, const QString& badText);

    AppServices _services;
    navigation::Navigation& _navigation;
    tray::TrayIcon* _tray;
    QLabel* _status;
    // "Сегодня в Jira: …".
    QLabel* _todayLine;
    QScrollArea* _issueList;
    QVBoxLayout* _rows;
    QLabel* _tokenLine;
    QLabel* _accountLine;
    QLabel* _connectionLine;
    // How to let the program see the foreground window, while it cannot.
    QLabel* _windowLine;
    // The bookings that wait: both open their list.
    QPushButton* _waitingLine;
    QPushButton* _needsUserLine;
    // Why nothing goes to Jira now, when that is so.
    QLabel* _cannotSaveLine;
    QLabel* _keptElsewhereLine;
    // What the rows on the screen were made from: the list is empty while loading.
    std::vector<tracker::IssueRow> _shownRows;
    QFont _emojiFont;
    bool _rowsShown = false;
    int _rowsMade = 0;
};

}  // namespace kestro::app::screens
