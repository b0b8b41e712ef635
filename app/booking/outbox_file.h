#pragma once

#include <QString>
#include <list>
#include <nlohmann/json.hpp>

#include "app/booking/booking.h"

namespace kestro::app::booking {

// The bookings not yet in Jira, in the order they were made, in one JSON file beside the
// settings. Every write replaces the whole file crash-safely. Members this version does
// not know, of the file and of each booking, are written back as they were read.
class OutboxFile {
public:
    // "<application data folder>/outbox.json"; empty when the platform has no such folder.
    static QString defaultFilePath();

    // An empty path: nothing is read or written.
    explicit OutboxFile(QString path);

    const QString& path() const { return _path; }

    // What an earlier run left. A file that cannot be read whole is never written over:
    // it is moved aside ("outbox.json.damaged", numbered when that exists) with a console
    // line, and the outbox starts with the bookings that could be read, written to a new
    // file (none when the file could not be moved).
    std::list<Booking> read();
    // False, with a console line, when the bookings could not be stored.
    bool write(const std::list<Booking>& bookings);

private:
    // Moves the file aside and writes `kept` in its place.
    void moveAside(const std::string& reason, const std::list<Booking>& kept);

    QString _path;
    nlohmann::ordered_json _otherMembers = nlohmann::ordered_json::object();
    // A damaged file stays where it is when it cannot be moved: then nothing is written.
    bool _damagedInPlace = false;
};

}  // namespace kestro::app::booking
