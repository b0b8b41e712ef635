#include "app/screens/outlined_text_field.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace kestro::app::screens {

namespace {

constexpr int kHeight = 56;
constexpr int kBorderTop = 8;  // room above the outline for a floating label
constexpr int kRadius = 4;
constexpr int kPadding = 12;

}  // namespace

OutlinedTextField::OutlinedTextField(const QString& label, int width, QWidget* parent)
    : QWidget(parent), _edit(new QLineEdit(this)), _label(new QLabel(label, this)) {
    setObjectName(QStringLiteral("outlinedTextField"));
    setFixedSize(width, kHeight);
    setFocusProxy(_edit);
    _edit->setFrame(false);
    _edit->setAccessibleName(label);
    _edit->setObjectName(QStringLiteral("outlinedEdit"));
    _label->setBuddy(_edit);
    _label->setObjectName(QStringLiteral("outlinedLabel"));
    // A click on the label reaches the field under it.
    _label->setAttribute(Qt::WA_TransparentForMouseEvents);
    _edit->installEventFilter(this);
    connect(_edit, &QLineEdit::textChanged, this, [this] { placeLabel(); });
    placeLabel();
}

bool OutlinedTextField::labelFloats() const {
    return _edit->hasFocus() || !_edit->text().isEmpty();
}

bool OutlinedTextField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _edit &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        placeLabel();
        update();
    }
    return QWidget::eventFilter(watched, event);
}

void OutlinedTextField::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeLabel();
}

void OutlinedTextField::placeLabel() {
    const QRect box(0, kBorderTop, width(), height() - kBorderTop);
    _edit->setGeometry(box.adjusted(kPadding, 4, -kPadding, -4));
    QFont font = this->font();
    if (labelFloats()) {
        font.setPointSizeF(font.pointSizeF() * 0.8);
        _label->setFont(font);
        _label->adjustSize();
        _label->move(kPadding - 4, kBorderTop - _label->height() / 2);
    } else {
        _label->setFont(font);
        _label->adjustSize();
        _label->move(kPadding, box.center().y() - _label->height() / 2);
    }
    QPalette colours = _label->palette();
    colours.setColor(
        QPalette::WindowText,
        palette().color(_edit->hasFocus() ? QPalette::Highlight : QPalette::PlaceholderText));
    _label->setPalette(colours);
    _label->raise();
}

void OutlinedTextField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool focused = _edit->hasFocus();
    QPen pen(focused ? palette().color(QPalette::Highlight) : palette().color(QPalette::Dark));
    pen.setWidthF(focused ? 2.0 : 1.0);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    if (labelFloats()) {
        // The outline breaks where the label stands on it.
        painter.setClipRegion(QRegion(rect()).subtracted(_label->geometry().adjusted(-2, 0, 2, 0)));
    }
    const QRectF box = QRectF(0, kBorderTop, width(), height() - kBorderTop).adjusted(1, 1, -1, -1);
    painter.drawRoundedRect(box, kRadius, kRadius);
}

}  // namespace kestro::app::screens
