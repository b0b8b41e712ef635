#pragma once

class QWidget;

namespace kestro::app::theme {

// The application's light colour scheme from the seed colour #673AB7, applied to the
// root widget as palette and style sheet; everything below inherits it.
void applyTheme(QWidget& root);

}  // namespace kestro::app::theme
