/*
 * The list of bookings still waiting for Jira. Its state, a booking::WaitingListState made from
 * the services, holds the rows. build() draws them: the empty label shows only when there are no
 * rows, and the row widgets are rebuilt only when the rows differ from _shownRows, the copy they
 * were last made from. Each row's buttons call the state's retry or remove with the row's id.
 */
#include "app/screens/waiting_list_screen.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "app/screens/app_bar.h"
#include "app/screens/main_screen.h"
#include "app/screens/page.h"

namespace kestro::app::screens {

namespace {

// Passes the byte count explicitly, so the conversion uses the string's size rather than a
// terminator.
QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

WaitingListScreen::WaitingListScreen(AppServices services, navigation::Navigation& navigation)
    : _services(services), _navigation(navigation) {
    QWidget* body = setUpPage(
        *this, new AppBar(
                   QStringLiteral("Записи для Jira"), [this] { _navigation.pop(); }, this));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    _empty = new QLabel(QStringLiteral("Все записи о работе отправлены в Jira."), body);
    _empty->setAlignment(Qt::AlignHCenter);
    column->addWidget(_empty);
    _rows = new QVBoxLayout();
    _rows->setSpacing(16);
    column->addLayout(_rows);
    column->addStretch();
}

booking::WaitingListState& WaitingListScreen::listState() const {
    return static_cast<booking::WaitingListState&>(*state());
}

std::unique_ptr<navigation::ScreenState> WaitingListScreen::createState() {
    return std::make_unique<booking::WaitingListState>(_services);
}

void WaitingListScreen::build() {
    const std::vector<booking::WaitingRow>& rows = listState().rows();
    _empty->setVisible(rows.empty());
    // Identical rows keep their existing widgets, so a repeated build leaves text selection and
    // button focus alone.
    if (rows == _shownRows) {
        return;
    }
    // takeAt(0) returns null once the layout is empty, which ends the loop. Each row's widget is
    // deleted before the layout item that held it.
    while (QLayoutItem* item = _rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    _shownRows = rows;
    QWidget* parent = _rows->parentWidget();
    for (const booking::WaitingRow& row : _shownRows) {
        auto* rowWidget = new QWidget(parent);
        rowWidget->setObjectName(QStringLiteral("waitingBooking"));
        auto* layout = new QHBoxLayout(rowWidget);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* texts = new QVBoxLayout();
        auto* title = new QLabel(fromUtf8(row.title), rowWidget);
        title->setStyleSheet(QStringLiteral("font-weight: bold;"));
        title->setTextInteractionFlags(Qt::TextSelectableByMouse);
        auto* reason = new QLabel(fromUtf8(row.reason), rowWidget);
        reason->setWordWrap(true);
        reason->setTextInteractionFlags(Qt::TextSelectableByMouse);
        if (row.needsUser) {
            reason->setStyleSheet(
                QStringLiteral("color: %1;").arg(QLatin1String(MainScreen::kRed)));
        }
        texts->addWidget(title);
        texts->addWidget(reason);
        layout->addLayout(texts, 1);
        // The lambda captures rowWidget, layout and row by reference, which is fine because it is
        // called at once within the same iteration. onClick is a pointer to a member of
        // WaitingListState. The connected slot copies the id and that pointer, then resolves
        // listState() when clicked. Passing this as the connection context drops the slot together
        // with the screen.
        const auto action = [&](const QString& text, bool shown, auto onClick) {
            if (!shown) {
                return;
            }
            auto* button = new QPushButton(text, rowWidget);
            button->setCursor(Qt::PointingHandCursor);
            // Several rows have the same buttons: which booking, the description says.
            button->setAccessibleDescription(fromUtf8(row.title));
            connect(button, &QPushButton::clicked, this,
                    [this, id = row.id, onClick] { (listState().*onClick)(id); });
            layout->addWidget(button, 0, Qt::AlignVCenter);
        };
        // A row gets 0, 1 or 2 buttons. Retry is added first, so it sits left of remove.
        action(QStringLiteral("Отправить снова"), row.canRetry, &booking::WaitingListState::retry);
        action(QStringLiteral("Удалить"), row.canRemove, &booking::WaitingListState::remove);
        _rows->addWidget(rowWidget);
    }
}

}  // namespace kestro::app::screens
