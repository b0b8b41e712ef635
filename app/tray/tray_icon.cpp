#include "app/tray/tray_icon.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "app/screens/main_screen.h"
#include "app/settings/setting_keys.h"
#include "base/console.h"

namespace kestro::app::tray {

namespace {

QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A disc of the main screen's status colour with a white mark that says the same without
// the colour: a play sign while a task runs, a square while none does. Drawn for the size
// and the device pixel ratio the panel asks for, so it is sharp at every scale.
class StatusIconEngine final : public QIconEngine {
public:
    StatusIconEngine(QColor colour, bool running) : _colour(colour), _running(running) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        const qreal side = std::min(rect.width(), rect.height());
        const QPointF centre = QRectF(rect).center();
        const qreal radius = side * 0.47;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(_colour);
        painter->drawEllipse(centre, radius, radius);
        painter->setBrush(Qt::white);
        const qreal mark = side * 0.2;
        if (_running) {
            QPainterPath play;
            play.moveTo(centre.x() - mark * 0.8, centre.y() - mark);
            play.lineTo(centre.x() + mark * 1.1, centre.y());
            play.lineTo(centre.x() - mark * 0.8, centre.y() + mark);
            play.closeSubpath();
            painter->drawPath(play);
        } else {
            painter->drawRect(
                QRectF(centre.x() - mark * 0.8, centre.y() - mark * 0.8, mark * 1.6, mark * 1.6));
        }
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // Qt asks with the size in device pixels: drawn at that size, then marked with the ratio.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        QPixmap drawn(size);
        drawn.fill(Qt::transparent);
        {
            QPainter painter(&drawn);
            paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        }
        drawn.setDevicePixelRatio(scale);
        return drawn;
    }

    // The panels' usual sizes, so that one asking for every size it may show gets them.
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        return {{16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}, {64, 64}};
    }

    QIconEngine* clone() const override { return new StatusIconEngine(_colour, _running); }
    QString key() const override { return QStringLiteral("kestro-tracking-status"); }

private:
    QColor _colour;
    bool _running;
};

QIcon statusIcon(const char* colour, bool running) {
    return QIcon(new StatusIconEngine(QColor(QString::fromLatin1(colour)), running));
}

}  // namespace

TrayIcon::TrayIcon(AppServices services, Host host)
    : _services(services),
      _host(std::move(host)),
      _runningIcon(statusIcon(screens::MainScreen::kGreen, true)),
      _stoppedIcon(statusIcon(screens::MainScreen::kRedAccent, false)) {
    _menu.setTitle(QStringLiteral("Kestro Time Tracker"));
    _icon.setContextMenu(&_menu);
    connect(&_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
                    _host.bringWindowToFront();
                }
            });
    refresh();
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        _icon.show();
    } else {
        base::consoleLine(kNoTrayLine);
    }
    loadRecent().detach();
}

void TrayIcon::follow(tracker::MainScreenState& tracker) {
    _tracker = &tracker;
    _trackerAlive = tracker.lifetimeToken();
    const tracker::TrackerFields& fields = tracker.fields();
    // A task chosen since the last look, by whichever control: it goes first in the list.
    if (!fields.jiraTaskName.empty() && fields.jiraTaskName != _view.taskKey) {
        remember(fields.jiraTaskName).detach();
    }
    _view.following = true;
    _view.taskKey = fields.jiraTaskName;
    _view.minutes = fields.minutesSinceSave;
    _view.rows = fields.issuesLoading ? std::vector<tracker::IssueRow>{} : fields.issueRows;
    refresh();
}

base::Future<void> TrayIcon::loadRecent() {
    co_await base::bindTo(_lifetime);
    settings::SettingsStore* store = co_await _services.settings.obtain();
    _view.recent = parseRecentIssues(store->text(settings::kRecentIssues));
    refresh();
}

base::Future<void> TrayIcon::remember(std::string key) {
    co_await base::bindTo(_lifetime);
    settings::SettingsStore* store = co_await _services.settings.obtain();
    // Read anew: another choice may have been stored meanwhile.
    _view.recent = recentIssuesAfter(parseRecentIssues(store->text(settings::kRecentIssues)), key);
    store->setText(settings::kRecentIssues, recentIssuesText(_view.recent));
    refresh();
}

tracker::MainScreenState* TrayIcon::liveTracker() const {
    return _tracker != nullptr && _trackerAlive.alive() ? _tracker : nullptr;
}

void TrayIcon::refresh() {
    const QString tip = fromUtf8(toolTip(_view));
    if (_icon.toolTip() != tip) {
        _icon.setToolTip(tip);
    }
    const bool running = !_view.taskKey.empty();
    if (_shownRunning != running) {
        _shownRunning = running;
        _icon.setIcon(running ? _runningIcon : _stoppedIcon);
    }
    std::vector<TrayMenuEntry> entries = menuEntries(_view);
    if (entries != _shownEntries) {
        rebuildMenu(std::move(entries));
    }
}

void TrayIcon::rebuildMenu(std::vector<TrayMenuEntry> entries) {
    _menu.clear();
    for (const TrayMenuEntry& entry : entries) {
        if (entry.separator()) {
            _menu.addSeparator();
            continue;
        }
        QAction* action = _menu.addAction(fromUtf8(entry.text));
        action->setEnabled(entry.enabled);
        action->setCheckable(entry.checkable);
        action->setChecked(entry.checked);
        // A checkable entry toggles itself when chosen; it shows the tracker, not the click.
        connect(action, &QAction::triggered, this, [this, action, entry] {
            action->setChecked(entry.checked);
            perform(entry);
        });
    }
    _shownEntries = std::move(entries);
}

void TrayIcon::perform(const TrayMenuEntry& entry) {
    switch (entry.action) {
        case TrayAction::SwitchTo:
        case TrayAction::Stop:
            // The menu may have been open while the tracker ended (the settings replaced
            // it): nothing to switch then.
            if (tracker::MainScreenState* tracker = liveTracker()) {
                tracker->changeJiraTask(entry.action == TrayAction::Stop ? "" : entry.issueKey);
            }
            return;
        case TrayAction::OpenWindow:
            _host.bringWindowToFront();
            return;
        case TrayAction::Quit:
            // The window's close takes this tray with it: not from inside its own menu.
            _services.clock.post([close = _host.closeWindow] { close(); });
            return;
        case TrayAction::None:
            return;
    }
}

}  // namespace kestro::app::tray
