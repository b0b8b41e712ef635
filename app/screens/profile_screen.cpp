#include "app/screens/profile_screen.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/screens/app_bar.h"
#include "app/screens/link_button.h"
#include "app/screens/page.h"
#include "app/settings/setting_keys.h"

namespace kestro::app::screens {

namespace {

using Field = profile::ProfileScreenState::Field;

QLabel* centredText(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

}  // namespace

ProfileScreen::ProfileScreen(AppServices services, navigation::Navigation& navigation)
    : _services(services), _navigation(navigation) {
    QWidget* body =
        setUpPage(*this, new AppBar(
                             QStringLiteral("Настройки"), [this] { _navigation.pop(); }, this));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);

    const auto centredRow = [&](QWidget* left, const std::vector<QWidget*>& right) {
        auto* row = new QHBoxLayout();
        row->addStretch();
        row->addWidget(left, 0, Qt::AlignVCenter);
        for (QWidget* widget : right) {
            row->addSpacing(12);
            row->addWidget(widget, 0, Qt::AlignVCenter);
        }
        row->addStretch();
        column->addLayout(row);
    };

    // 1. The token: caption and link on the left, the masked field on the right.
    auto* tokenCaption = new QWidget(body);
    auto* captionColumn = new QVBoxLayout(tokenCaption);
    captionColumn->setContentsMargins(0, 0, 0, 0);
    captionColumn->addWidget(
        new QLabel(QStringLiteral("Jira Personal Access Token:"), tokenCaption));
    auto* createToken = new LinkButton(QStringLiteral("Создать токен"), tokenCaption);
    connect(createToken, &QPushButton::clicked, this, [this] { profileState().openTokenPage(); });
    captionColumn->addWidget(createToken, 0, Qt::AlignLeft);
    _fields[Field::JiraToken] =
        new OutlinedTextField(QStringLiteral("Jira Personal Access Token"), 250, body);
    _fields[Field::JiraToken]->edit().setEchoMode(QLineEdit::Password);
    centredRow(tokenCaption, {_fields[Field::JiraToken]});

    // 2 to 6: the time zone and what the times mean.
    _timeZone = centredText(QString(), body);
    _timeZone->setObjectName(QStringLiteral("timeZone"));
    column->addWidget(_timeZone);
    for (const char* text :
         {"Указывайте ваше локальное время начала рабочего дня.",
          "Это позволит отправлять вам уведомления о начале и окончании рабочего дня в "
          "правильное время.",
          "То есть, если вы работаете с 8 утра, то ставьте 08:00. Если с 10:00, то это время.",
          "Если у вас вопрос по вашему рабочему графику, то обратитесь в отдел HR."}) {
        column->addWidget(centredText(QString::fromUtf8(text), body));
    }

    // 7 and 8: the working day and the lunch break; the labels are the tracker's defaults.
    _fields[Field::StartAt] = new OutlinedTextField(QStringLiteral("09:30"), 100, body);
    _fields[Field::EndAt] = new OutlinedTextField(QStringLiteral("18:30"), 100, body);
    centredRow(new QLabel(QStringLiteral("Рабочий день:"), body),
               {_fields[Field::StartAt], _fields[Field::EndAt]});
    _fields[Field::DinnerStartAt] = new OutlinedTextField(QStringLiteral("13:30"), 100, body);
    _fields[Field::DinnerEndAt] = new OutlinedTextField(QStringLiteral("14:30"), 100, body);
    centredRow(new QLabel(QStringLiteral("Обед:"), body),
               {_fields[Field::DinnerStartAt], _fields[Field::DinnerEndAt]});
    // How long without input makes a time away; the label is the tracker's default.
    _fields[Field::AwayAfterMinutes] = new OutlinedTextField(
        QString::fromUtf8(settings::kAwayAfterMinutes.trackerDefault), 100, body);
    centredRow(new QLabel(QStringLiteral("Спрашивать после бездействия (мин):"), body),
               {_fields[Field::AwayAfterMinutes]});

    // 9. Save.
    column->addSpacing(12);
    auto* save = new QPushButton(QStringLiteral("Сохранить"), body);
    save->setObjectName(QStringLiteral("saveSettings"));
    save->setCursor(Qt::PointingHandCursor);
    connect(save, &QPushButton::clicked, this, [this] { profileState().save().detach(); });
    column->addWidget(save, 0, Qt::AlignHCenter);
    column->addStretch();

    // Every change of the text, not only the user's typing: a screen reader or a test
    // tool sets it as a program does, and what the field shows is what is saved.
    for (std::size_t i = 0; i < _fields.size(); ++i) {
        connect(&_fields[i]->edit(), &QLineEdit::textChanged, this, [this, i](const QString& text) {
            profileState().setText(static_cast<Field>(i), text.toStdString());
        });
    }
}

profile::ProfileScreenState& ProfileScreen::profileState() const {
    return static_cast<profile::ProfileScreenState&>(*state());
}

std::unique_ptr<navigation::ScreenState> ProfileScreen::createState() {
    return std::make_unique<profile::ProfileScreenState>(_services, _navigation);
}

void ProfileScreen::build() {
    const profile::ProfileScreenState& state = profileState();
    // Loaded texts replace what was typed before the load completed, once.
    if (state.loads() != _loadsShown) {
        _loadsShown = state.loads();
        for (std::size_t i = 0; i < _fields.size(); ++i) {
            _fields[i]->edit().setText(QString::fromStdString(state.text(static_cast<Field>(i))));
        }
    }
    _timeZone->setText(QString::fromStdString(state.timeZoneLine()));
}

}  // namespace kestro::app::screens
