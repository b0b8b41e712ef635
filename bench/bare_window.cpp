// The yardstick for the tracker's own cost: a bare Qt Widgets window with a label, a
// list and a button, doing nothing.
#include <QApplication>
#include <QWidget>

#include "bench/bare_content.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    kestro::bench::showBareWindow(window, QStringLiteral("bare window"));
    return QApplication::exec();
}
