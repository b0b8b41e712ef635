/*
 * Builds one fixed light colour scheme and gives it to a root widget in two forms: a QPalette
 * whose roles ordinary widgets draw from, and a style sheet for push buttons, the back button, the
 * app bar and named scroll areas. applyTheme creates the Scheme, converts it through paletteOf and
 * styleSheetOf, and sets both on the root, from which its child widgets inherit them.
 */
#include "app/theme/theme.h"

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace kestro::app::theme {

namespace {

// The tonal-spot scheme of the seed #673AB7 (light).
struct Scheme {
    QColor primary{0x68, 0x54, 0x8E};
    QColor onPrimary{0xFF, 0xFF, 0xFF};
    QColor primaryContainer{0xEB, 0xDD, 0xFF};
    QColor onPrimaryContainer{0x4F, 0x3D, 0x74};
    QColor secondary{0x63, 0x5B, 0x70};
    QColor secondaryContainer{0xE9, 0xDE, 0xF8};
    QColor tertiary{0x7E, 0x52, 0x5D};
    QColor error{0xBA, 0x1A, 0x1A};
    QColor surface{0xFE, 0xF7, 0xFF};
    QColor onSurface{0x1D, 0x1B, 0x20};
    QColor surfaceVariant{0xE7, 0xE0, 0xEB};
    QColor onSurfaceVariant{0x49, 0x45, 0x4E};
    QColor outline{0x7A, 0x75, 0x7F};
    QColor outlineVariant{0xCB, 0xC4, 0xCF};
    QColor surfaceContainerLow{0xF8, 0xF1, 0xFA};
    QColor surfaceContainer{0xF2, 0xEC, 0xF4};
    QColor surfaceContainerHighest{0xE7, 0xE0, 0xE8};
};

// Several roles share one colour. Window and the text roles pair surface with onSurface, Base and
// Button both take surfaceContainerLow, and Highlight reuses primary, which is also the button
// text.
QPalette paletteOf(const Scheme& s) {
    QPalette p;
    p.setColor(QPalette::Window, s.surface);
    p.setColor(QPalette::WindowText, s.onSurface);
    p.setColor(QPalette::Base, s.surfaceContainerLow);
    p.setColor(QPalette::AlternateBase, s.surfaceContainer);
    p.setColor(QPalette::Text, s.onSurface);
    p.setColor(QPalette::PlaceholderText, s.onSurfaceVariant);
    p.setColor(QPalette::Button, s.surfaceContainerLow);
    p.setColor(QPalette::ButtonText, s.primary);
    p.setColor(QPalette::Highlight, s.primary);
    p.setColor(QPalette::HighlightedText, s.onPrimary);
    p.setColor(QPalette::ToolTipBase, s.surfaceContainerHighest);
    p.setColor(QPalette::ToolTipText, s.onSurface);
    p.setColor(QPalette::Light, s.surfaceContainerHighest);
    p.setColor(QPalette::Mid, s.outlineVariant);
    p.setColor(QPalette::Dark, s.outline);
    p.setColor(QPalette::Shadow, s.onSurface);
    return p;
}

// A single arg call fills %1 to %8, each with a colour's #rrggbb name. %1 and %8 are both
// surfaceContainerLow, %3 is the hover background and %4 the pressed one. Focus rules shrink
// padding by the border width, for example from 10px 24px to 8px 22px under a 2px border, so a
// focused button keeps its size. The link button's blue is written literally and does not follow
// the scheme.
QString styleSheetOf(const Scheme& s) {
    // Colours by name keep the sheet readable; the values come from the scheme.
    return QStringLiteral(R"(
QPushButton {
    background: %1; color: %2; border: none; border-radius: 20px;
    padding: 10px 24px; min-height: 20px; font-weight: 500;
}
QPushButton:hover { background: %3; }
QPushButton:pressed { background: %4; }
QPushButton:focus { outline: none; border: 2px solid %2; padding: 8px 22px; }
QPushButton#link {
    background: transparent; color: #2196F3; border: none; border-radius: 4px;
    padding: 2px 4px; min-height: 0; text-decoration: underline; font-weight: normal;
}
QPushButton#link:hover { background: %3; }
QPushButton#link:focus { border: 1px solid #2196F3; padding: 1px 3px; }
QPushButton#startIssue {
    background: %4; border-radius: 16px; padding: 4px 10px; min-height: 0;
}
QPushButton#startIssue:hover { background: %3; }
QToolButton#backButton {
    border: none; border-radius: 20px; padding: 4px 10px; color: %5; font-size: 22px;
}
QToolButton#backButton:hover { background: %3; }
#appBar { background: %6; }
#appBar QLabel#appBarTitle { color: %5; font-size: 22px; }
QScrollArea#pageScroller, QScrollArea#pageScroller > QWidget > QWidget { background: %6; }
QScrollArea#issueList { border: 1px solid %7; border-radius: 12px; background: %8; }
QWidget#issueRows { background: %8; }
QLabel#stateHeading { font-weight: bold; }
QLineEdit#outlinedEdit { background: transparent; border: none; }
)")
        .arg(s.surfaceContainerLow.name(), s.primary.name(), s.secondaryContainer.name(),
             s.primaryContainer.name(), s.onSurface.name(), s.surface.name(),
             s.outlineVariant.name(), s.surfaceContainerLow.name());
}

}  // namespace

void applyTheme(QWidget& root) {
    const Scheme scheme;
    root.setPalette(paletteOf(scheme));
    // Style sheet rules take precedence over the palette for what they set. Auto-fill makes the
    // root paint its Window colour, surface, behind its children.
    root.setAutoFillBackground(true);
    root.setStyleSheet(styleSheetOf(scheme));
}

}  // namespace kestro::app::theme
