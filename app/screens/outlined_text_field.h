#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QWidget>

namespace kestro::app::screens {

// A single-line text field with an outline and a label that stands inside it while it is
// empty and unfocused, and moves onto the outline otherwise. Screen readers find the
// field by its label, which is also its accessible name.
class OutlinedTextField final : public QWidget {
public:
    OutlinedTextField(const QString& label, int width, QWidget* parent = nullptr);

    QLineEdit& edit() { return *_edit; }
    const QLabel& label() const { return *_label; }
    // Whether the label now stands on the outline.
    bool labelFloats() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeLabel();

    QLineEdit* _edit;
    QLabel* _label;
};

}  // namespace kestro::app::screens
