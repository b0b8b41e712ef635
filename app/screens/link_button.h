#pragma once

#include <QPushButton>

namespace kestro::app::screens {

// A link in blue text that opens something in the browser: a real button to screen
// readers and the keyboard, drawn as a link.
class LinkButton final : public QPushButton {
public:
    explicit LinkButton(const QString& text, QWidget* parent = nullptr);
};

}  // namespace kestro::app::screens
