// The booking outbox as the tracker runs it, in a process of its own, for tests that end
// it with SIGKILL while a booking is on its way to Jira:
//   booking_outbox_process [--clock-rate N] <outbox file> <Jira address> [<issue key> <seconds>]
// It takes over what the file holds, adds the booking given (if any), and sends with the
// token "pat-sandbox" of the sandbox's user. Its time runs N times as fast as the wall
// clock's (the outbox's pauses last minutes); its requests' time-outs do not. It prints
// "pending N" whenever the count changes and ends with 0 once the outbox is empty.
#include <QCoreApplication>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/booking/booking_outbox.h"
#include "app/remote/qt_http_client.h"
#include "base/qt_clock.h"
#include "tests/support/scaled_clock.h"

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    std::vector<std::string> arguments(argv + 1, argv + argc);
    int rate = 1;
    if (arguments.size() >= 2 && arguments[0] == "--clock-rate") {
        rate = std::stoi(arguments[1]);
        arguments.erase(arguments.begin(), arguments.begin() + 2);
    }
    if (arguments.size() != 2 && arguments.size() != 4) {
        std::cerr << "usage: booking_outbox_process [--clock-rate N] <outbox file> <Jira address> "
                     "[<issue key> <seconds>]\n";
        return 2;
    }
    using namespace kestro;
    base::QtClock wallClock;
    test::ScaledClock clock(wallClock, rate);
    app::remote::QtHttpClient http(wallClock);
    app::booking::BookingOutbox outbox(
        clock, http, arguments[1], app::booking::OutboxFile(QString::fromStdString(arguments[0])));
    const auto watch = outbox.onChanged().listen([&outbox](const app::booking::OutboxSummary&) {
        std::cout << "pending " << outbox.pendingCount() << std::endl;
        if (outbox.pendingCount() == 0) {
            QCoreApplication::quit();
        }
    });
    outbox.open();
    if (arguments.size() == 4) {
        app::booking::Booking booking;
        booking.issueKey = arguments[2];
        booking.seconds = std::stoll(arguments[3]);
        booking.intervalEnd = clock.nowUtc();
        booking.intervalStart = booking.intervalEnd - std::chrono::seconds(booking.seconds);
        outbox.add(std::move(booking)).detach();
    } else if (outbox.pendingCount() == 0) {
        return 0;
    }
    outbox.useToken("pat-sandbox");
    outbox.signedIn("pat-sandbox", {"ipetrov", "ivan.petrov@kestro.example"});
    return application.exec();
}
