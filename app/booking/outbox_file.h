#pragma once

#include <QString>
#include <deque>
#include <list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/booking/booking.h"
#include "app/booking/delivered.h"
#include "app/files/whole_file.h"

namespace kestro::app::booking {

// What the outbox file holds: the bookings not yet in Jira, in the order they were made,
// the interval of the task that runs now, and what Jira took of the last few days.
struct OutboxContents {
    std::list<Booking> bookings;
    std::optional<RunningInterval> running;
    std::deque<DeliveredBooking> delivered;
};

// The outbox in one JSON file beside the settings. Every write replaces the whole file
// crash-safely, so a booking and the interval it ends move in one write. Members this
// version does not know, of the file, of each booking and of the interval, are written
// back as they were read; so an earlier version keeps the record of delivered bookings
// (a member of the file of its own) as it found it.
class OutboxFile {
public:
    // "<application data folder>/outbox.json"; empty when the platform has no such folder.
    static QString defaultFilePath();

    // An empty path: nothing is read or written.
    explicit OutboxFile(QString path);

    const QString& path() const { return _path; }

    // What an earlier run left. A file that cannot be read whole is never written over:
    // it is moved aside ("outbox.json.damaged", numbered when that exists) with a console
    // line, and the outbox starts with what could be read, written to a new file (nothing
    // when the file could not be moved).
    OutboxContents read();
    // Why not, when the contents could not be stored. What the file holds already is not
    // written again.
    std::optional<files::WriteFailure> write(const OutboxContents& contents);
    // What read() could read of a damaged file but not hand over then (it could not be
    // copied aside or replaced), once a write has put it back on disk; then it is the
    // caller's, to write with the rest from now on. Empty until then, and after.
    std::list<Booking> takeHeldBack();

private:
    // Keeps the damaged file aside and puts `kept` in its place: renamed when nothing of it
    // is kept (then nothing can be lost between the two), copied and replaced otherwise.
    // True when the file holds `kept` now.
    bool moveAside(const std::string& reason, const OutboxContents& kept);
    // The damaged file aside under the next free name, renamed or copied; its name, empty
    // on failure.
    QString putAside(bool copy);

    QString _path;
    nlohmann::ordered_json _otherMembers = nlohmann::ordered_json::object();
    nlohmann::ordered_json _runningOtherMembers = nlohmann::ordered_json::object();
    // The damaged file is still where it was: it is copied aside before anything replaces
    // it, and what could be read of it is written with whatever comes, so that the next
    // run has it.
    bool _damagedInPlace = false;
    bool _copiedAside = false;
    std::list<Booking> _heldBack;
    // What was last written, or read: the same again need not touch the disk.
    std::optional<std::string> _onDisk;
};

}  // namespace kestro::app::booking
