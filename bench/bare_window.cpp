// The yardstick for the tracker's own cost: a bare Qt Widgets window with a label, a
// list and a button, doing nothing.
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare window"));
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
    return QApplication::exec();
}
