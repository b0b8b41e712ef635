#include "app/screens/app_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace kestro::app::screens {

AppBar::AppBar(const QString& title, std::function<void()> onBack, QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("appBar"));
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(64);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 16, 0);
    if (onBack) {
        auto* back = new QToolButton(this);
        back->setObjectName(QStringLiteral("backButton"));
        back->setText(QStringLiteral("←"));
        back->setToolTip(tr("Back"));
        back->setAccessibleName(tr("Back"));
        connect(back, &QToolButton::clicked, this, std::move(onBack));
        layout->addWidget(back);
    }
    auto* label = new QLabel(title, this);
    label->setObjectName(QStringLiteral("appBarTitle"));
    layout->addWidget(label);
    layout->addStretch();
}

}  // namespace kestro::app::screens
