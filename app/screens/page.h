#pragma once

#include <QWidget>

namespace kestro::app::screens {

class AppBar;

// Lays a screen out as a page: the app bar on top and below it the body, which scrolls
// when the window is too small for it. Returns the body, to fill.
QWidget* setUpPage(QWidget& screen, AppBar* appBar);

}  // namespace kestro::app::screens
