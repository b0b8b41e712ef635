#pragma once

#include <QFrame>
#include <functional>

namespace kestro::app::screens {

// The bar at the top of a page: its title and, on a screen that lies over another, the
// back control.
class AppBar final : public QFrame {
public:
    explicit AppBar(const QString& title, std::function<void()> onBack = {},
                    QWidget* parent = nullptr);
};

}  // namespace kestro::app::screens
