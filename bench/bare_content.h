#pragma once

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

namespace kestro::bench {

// What the yardsticks of bench/idle_cost.sh show: about what the main screen shows (a
// label, a list and a button), so that their windows cost what a window of the tracker's
// size and content costs, and nothing more.
inline void showBareWindow(QWidget& window, const QString& title) {
    window.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Текущая задача: KT-101"), &window));
    auto* list = new QListWidget(&window);
    for (int i = 1; i <= 10; ++i) {
        list->addItem(QStringLiteral("KT-%1 - Задача номер %1").arg(i));
    }
    layout->addWidget(list);
    layout->addWidget(new QPushButton(QStringLiteral("Обновить список задач"), &window));
    window.resize(1280, 720);
    window.show();
}

}  // namespace kestro::bench
