#include "app/screens/link_button.h"

namespace kestro::app::screens {

LinkButton::LinkButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setObjectName(QStringLiteral("link"));
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
}

}  // namespace kestro::app::screens
