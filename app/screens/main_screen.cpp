#include "app/screens/main_screen.h"

#include <QHBoxLayout>

#include "app/active_window/window_unreadable.h"
#include "app/booking/booking_texts.h"
#include "app/screens/app_bar.h"
#include "app/screens/link_button.h"
#include "app/screens/page.h"
#include "app/tray/tray_icon.h"

namespace kestro::app::screens {

namespace {

constexpr int kContentWidth = 760;

QPushButton* button(const QString& text, QWidget* parent) {
    auto* result = new QPushButton(text, parent);
    result->setCursor(Qt::PointingHandCursor);
    return result;
}

QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

MainScreen::MainScreen(AppServices services, navigation::Navigation& navigation,
                       tray::TrayIcon* tray)
    : _services(services), _navigation(navigation), _tray(tray) {
    // The play sign is drawn in colour where a colour emoji font is installed; the first
    // font that has it wins.
    _emojiFont.setFamilies(
        {QStringLiteral("Noto Color Emoji"), QStringLiteral("Segoe UI Emoji"), font().family()});
    QWidget* body = setUpPage(*this, new AppBar(QStringLiteral("Kestro Time Tracker"), {}, this));

    // One column, centred, as wide as it reads well.
    auto* centring = new QHBoxLayout(body);
    auto* columnWidget = new QWidget(body);
    columnWidget->setMaximumWidth(kContentWidth);
    centring->addStretch();
    centring->addWidget(columnWidget, 1);
    centring->addStretch();
    auto* column = new QVBoxLayout(columnWidget);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);

    // 1. The status box and the button that stops tracking.
    auto* statusRow = new QHBoxLayout();
    _status = new QLabel(columnWidget);
    _status->setObjectName(QStringLiteral("trackingStatus"));
    _status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statusRow->addWidget(_status);
    statusRow->addStretch();
    auto* stop = button(QStringLiteral("Остановить трекинг"), columnWidget);
    stop->setObjectName(QStringLiteral("stopTracking"));
    connect(stop, &QPushButton::clicked, this, [this] { tracker().changeJiraTask(""); });
    statusRow->addWidget(stop, 0, Qt::AlignVCenter);
    column->addLayout(statusRow);
    // What Jira has of today, under the task that adds to it.
    column->addSpacing(8);
    _todayLine = new QLabel(columnWidget);
    _todayLine->setObjectName(QStringLiteral("jiraToday"));
    _todayLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(_todayLine);
    column->addSpacing(12);

    // 2. The issue list takes whatever height the rest of the screen leaves, so that the
    // page fits its window with every status line shown; it scrolls its rows itself. Below
    // a few rows' height the page scrolls instead.
    _issueList = new QScrollArea(columnWidget);
    _issueList->setObjectName(QStringLiteral("issueList"));
    _issueList->setMinimumHeight(fontMetrics().lineSpacing() * 6);
    _issueList->setWidgetResizable(true);
    auto* rowsWidget = new QWidget(_issueList);
    rowsWidget->setObjectName(QStringLiteral("issueRows"));
    _rows = new QVBoxLayout(rowsWidget);
    _rows->setContentsMargins(8, 8, 8, 8);
    _rows->setSpacing(4);
    _rows->addStretch();
    _issueList->setWidget(rowsWidget);
    column->addWidget(_issueList, 1);

    // 3 and 4, ten pixels apart.
    column->addSpacing(10);
    auto* refresh = button(QStringLiteral("Обновить список задач"), columnWidget);
    connect(refresh, &QPushButton::clicked, this, [this] { tracker().refreshIssues(); });
    column->addWidget(refresh, 0, Qt::AlignHCenter);
    column->addSpacing(10);
    auto* settings = button(QStringLiteral("Настройки"), columnWidget);
    connect(settings, &QPushButton::clicked, this, [this] { _navigation.pushNamed("/profile"); });
    column->addWidget(settings, 0, Qt::AlignHCenter);
    column->addSpacing(16);

    // The state of the token, the account and the connection, and the bookings that wait
    // to reach Jira.
    auto* heading = new QLabel(QStringLiteral("Состояние:"), columnWidget);
    heading->setObjectName(QStringLiteral("stateHeading"));
    column->addWidget(heading, 0, Qt::AlignHCenter);
    for (QLabel** line : {&_tokenLine, &_accountLine, &_connectionLine, &_windowLine,
                          &_cannotSaveLine, &_keptElsewhereLine}) {
        *line = new QLabel(columnWidget);
        (*line)->setWordWrap(true);
        (*line)->setAlignment(Qt::AlignHCenter);
        (*line)->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addSpacing(4);
        column->addWidget(*line);
    }
    _cannotSaveLine->setObjectName(QStringLiteral("cannotSave"));
    _keptElsewhereLine->setObjectName(QStringLiteral("keptElsewhere"));
    // What waits for Jira, and what Jira would not take: either opens the list.
    for (QPushButton** line : {&_waitingLine, &_needsUserLine}) {
        *line = new LinkButton(QString(), columnWidget);
        connect(*line, &QPushButton::clicked, this, [this] { _navigation.pushNamed("/bookings"); });
        column->addSpacing(4);
        column->addWidget(*line, 0, Qt::AlignHCenter);
    }
    column->addSpacing(12);

    // The tracker server's site, where the application can be downloaded.
    auto* download = new LinkButton(QStringLiteral("Скачать приложение"), columnWidget);
    connect(download, &QPushButton::clicked, this, [this] { tracker().openDownloadPage(); });
    column->addWidget(download, 0, Qt::AlignHCenter);
}

tracker::MainScreenState& MainScreen::tracker() const {
    return static_cast<tracker::MainScreenState&>(*state());
}

std::unique_ptr<navigation::ScreenState> MainScreen::createState() {
    return std::make_unique<tracker::MainScreenState>(_services);
}

void MainScreen::build() {
    if (_tray != nullptr) {
        _tray->follow(tracker());
    }
    const tracker::TrackerFields& fields = tracker().fields();
    const reporting::TrackerReporter& reporter = tracker().reporter();
    const QString status = QStringLiteral("Текущая задача: ") + fromUtf8(fields.jiraTaskName) +
                           QStringLiteral("\nПоследнее сохранение в Jira: ") +
                           QString::number(fields.minutesSinceSave) +
                           QStringLiteral(" минут назад");
    if (_status->text() != status) {
        _status->setText(status);
    }
    const QString background = QString::fromLatin1(fields.isTracking ? kGreen : kRedAccent);
    if (_status->property("background").toString() != background) {
        _status->setProperty("background", background);
        _status->setStyleSheet(
            QStringLiteral("background: %1; color: white; border-radius: 12px; padding: 12px 16px;")
                .arg(background));
    }
    const QString today = fromUtf8(booking::todayInJiraLine(fields.bookings.secondsInJiraToday));
    if (_todayLine->text() != today) {
        _todayLine->setText(today);
    }
    buildRows(fields);
    setStatusLine(*_tokenLine, !fields.jiraToken.empty(), QStringLiteral("Токен Jira задан."),
                  QStringLiteral("Токен Jira не задан."));
    setStatusLine(*_accountLine, !reporter.email().empty(),
                  QStringLiteral("Ваш аккаунт: ") + fromUtf8(reporter.email()),
                  QStringLiteral("Не удается получить данные о пользователе по токену. Проверьте "
                                 "его правильность."));
    setStatusLine(*_connectionLine, !reporter.trackerToken().empty(),
                  QStringLiteral("Соединение установлено"),
                  QStringLiteral("Установка соединения. Если соединение долго не "
                                 "устанавливается, то скачайте новую версию приложения или "
                                 "обратитесь к администратору."));
    // Each only while it has something to say.
    const std::string extensionOff =
        active_window::extensionOffStatusLine(reporter.windowUnreadable());
    _windowLine->setVisible(!extensionOff.empty());
    setStatusLine(*_windowLine, false, QString(), fromUtf8(extensionOff));
    const booking::OutboxSummary& bookings = fields.bookings;
    const std::string cannotSave = booking::cannotSaveLine(bookings);
    _cannotSaveLine->setVisible(!cannotSave.empty());
    setStatusLine(*_cannotSaveLine, false, QString(), fromUtf8(cannotSave));
    const std::string keptElsewhere = booking::keptElsewhereLine(bookings);
    _keptElsewhereLine->setVisible(!keptElsewhere.empty());
    setStatusLine(*_keptElsewhereLine, false, QString(), fromUtf8(keptElsewhere));
    _waitingLine->setVisible(bookings.waiting > 0);
    setStatusLine(*_waitingLine, false, QString(),
                  fromUtf8(booking::waitingLine(bookings.waiting)));
    _needsUserLine->setVisible(bookings.needsUser > 0);
    setStatusLine(*_needsUserLine, false, QString(),
                  fromUtf8(booking::needsUserLine(bookings.needsUser)));
}

void MainScreen::buildRows(const tracker::TrackerFields& fields) {
    // While the rows are being made the list stays empty.
    const bool show = !fields.issuesLoading;
    if (show == _rowsShown && (!show || fields.issueRows == _shownRows)) {
        return;
    }
    while (_rows->count() > 1) {
        QLayoutItem* item = _rows->takeAt(0);
        delete item->widget();
        delete item;
    }
    _rowsShown = show;
    _shownRows = show ? fields.issueRows : std::vector<tracker::IssueRow>{};
    QWidget* list = _rows->parentWidget();
    for (const tracker::IssueRow& row : _shownRows) {
        auto* rowWidget = new QWidget(list);
        rowWidget->setObjectName(QStringLiteral("issueRow"));
        // A row keeps its height; the list scrolls instead of squeezing the rows.
        rowWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        auto* layout = new QHBoxLayout(rowWidget);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* start = new QPushButton(QStringLiteral("▶️"), rowWidget);
        start->setObjectName(QStringLiteral("startIssue"));
        start->setCursor(Qt::PointingHandCursor);
        start->setFont(_emojiFont);
        // The emoji alone says little to a screen reader: the name says which issue.
        start->setAccessibleName(QStringLiteral("▶️ ") + fromUtf8(row.key));
        connect(start, &QPushButton::clicked, this,
                [this, key = row.key] { tracker().changeJiraTask(key); });
        layout->addWidget(start);
        auto* text = new QLabel(fromUtf8(row.text), rowWidget);
        text->setWordWrap(true);
        layout->addWidget(text, 1);
        auto* link = new LinkButton(QStringLiteral("Ссылка"), rowWidget);
        link->setAccessibleDescription(fromUtf8(row.key));
        connect(link, &QPushButton::clicked, this,
                [this, key = row.key] { tracker().openIssuePage(key); });
        layout->addWidget(link);
        _rows->insertWidget(_rows->count() - 1, rowWidget);
        ++_rowsMade;
    }
}

template <typename Line>
void MainScreen::setStatusLine(Line& line, bool good, const QString& goodText,
                               const QString& badText) {
    const QString& text = good ? goodText : badText;
    if (line.text() != text) {
        line.setText(text);
    }
    if (line.property("good").toBool() != good || !line.property("good").isValid()) {
        line.setProperty("good", good);
        line.setStyleSheet(
            QStringLiteral("color: %1;").arg(QString::fromLatin1(good ? kGreen : kRed)));
    }
}

}  // namespace kestro::app::screens
