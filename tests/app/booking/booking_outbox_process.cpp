// The booking outbox as the tracker runs it, in a process of its own, for tests that end
// it with SIGKILL while a booking is on its way to Jira:
//   booking_outbox_process <outbox file> <Jira address> [<issue key> <seconds>]
// It takes over what the file holds, adds the booking given (if any), and sends with the
// token "pat-sandbox". It prints "pending N" whenever the count changes and ends with 0
// once the outbox is empty.
#include <QCoreApplication>
#include <iostream>
#include <string>

#include "app/booking/booking_outbox.h"
#include "app/remote/qt_http_client.h"
#include "base/qt_clock.h"

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 3 && argc != 5) {
        std::cerr << "usage: booking_outbox_process <outbox file> <Jira address> [<issue key> "
                     "<seconds>]\n";
        return 2;
    }
    using namespace kestro;
    base::QtClock clock;
    app::remote::QtHttpClient http(clock);
    app::booking::BookingOutbox outbox(clock, http, argv[2],
                                       app::booking::OutboxFile(QString::fromLocal8Bit(argv[1])));
    const auto watch = outbox.onPendingChanged().listen([](const std::size_t& pending) {
        std::cout << "pending " << pending << std::endl;
        if (pending == 0) {
            QCoreApplication::quit();
        }
    });
    outbox.open();
    if (argc == 5) {
        app::booking::Booking booking;
        booking.issueKey = argv[3];
        booking.seconds = std::stoll(argv[4]);
        booking.authorEmail = "ivan.petrov@kestro.example";
        booking.intervalEnd = clock.nowUtc();
        booking.intervalStart = booking.intervalEnd - std::chrono::seconds(booking.seconds);
        outbox.add(std::move(booking)).detach();
    } else if (outbox.pendingCount() == 0) {
        return 0;
    }
    outbox.useToken("pat-sandbox");
    return application.exec();
}
