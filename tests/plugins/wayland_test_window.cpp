// A native Wayland window of Qt's own (QT_QPA_PLATFORM=wayland), for compositors where foot
// cannot run: titled by its first argument, with its application id from the second, and
// retitled to each line on its standard input. It says "shown" on its standard output once
// the window is up, and ends when its input does.
#include <unistd.h>

#include <QGuiApplication>
#include <QPainter>
#include <QPoint>
#include <QRasterWindow>
#include <QRect>
#include <QSocketNotifier>
#include <QString>
#include <cstdio>
#include <string>

namespace {

class PlainWindow final : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(QRect(QPoint(0, 0), size()), Qt::darkCyan);
    }
    void exposeEvent(QExposeEvent* event) override {
        QRasterWindow::exposeEvent(event);
        if (isExposed() && !_said) {
            _said = true;
            std::puts("shown");
            std::fflush(stdout);
        }
    }

private:
    bool _said = false;
};

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    if (argc > 2) {
        QGuiApplication::setDesktopFileName(QString::fromLocal8Bit(argv[2]));
    }
    PlainWindow window;
    window.setTitle(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("test window"));
    window.resize(320, 200);
    window.show();
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    std::string line;
    QObject::connect(&input, &QSocketNotifier::activated, &window, [&] {
        char byte = 0;
        if (::read(STDIN_FILENO, &byte, 1) != 1) {
            QGuiApplication::quit();
        } else if (byte == '\n') {
            window.setTitle(QString::fromStdString(line));
            line.clear();
        } else {
            line += byte;
        }
    });
    return QGuiApplication::exec();
}
