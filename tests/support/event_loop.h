#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <functional>

namespace kestro::test {

// Runs Qt's event loop (real sockets, D-Bus, windows) until the condition holds or the
// time is up; says whether it holds.
inline bool spinUntil(const std::function<bool()>& condition, int milliseconds = 10000) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition() && elapsed.elapsed() < milliseconds) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return condition();
}

// Runs the event loop for a while, for checks that something does not happen.
inline void spinFor(int milliseconds) {
    spinUntil([] { return false; }, milliseconds);
}

}  // namespace kestro::test
