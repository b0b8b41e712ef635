// A second program with a KWin reader, as a second start of the tracker has one until it
// finds the first and ends: it reads until KWin has told it a window (or 10 seconds have
// passed), prints what it read, and ends, unloading its script.
#include <QCoreApplication>
#include <cstdio>
#include <variant>

#include "plugins/active_window/foreground_window_kwin.h"
#include "tests/support/event_loop.h"
#include "tests/support/foreground_reading.h"

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const auto reader = kestro::plugins::makeKWinForegroundWindowReader();
    kestro::test::Reading reading = kestro::plugins::CannotTell("never read");
    kestro::test::spinUntil([&] {
        reading = reader->read();
        return std::holds_alternative<kestro::plugins::ForegroundWindow>(reading);
    });
    std::puts(kestro::test::describe(reading).c_str());
    return std::holds_alternative<kestro::plugins::ForegroundWindow>(reading) ? 0 : 1;
}
