#pragma once

#include <QLockFile>
#include <QString>
#include <optional>
#include <string>

namespace kestro::app::booking {

// Who keeps the bookings of one data folder: the process that holds the lock beside its
// outbox file, for its whole run. Two trackers on one folder (a second session of the
// user, a home shared by two machines, a start that the one-instance claim could not
// guard) would otherwise each write the file over the other's and send what the other
// sends.
class OutboxLock {
public:
    // "<folder of the outbox file>/outbox.lock".
    explicit OutboxLock(const QString& outboxPath);

    // The process that holds the lock, as far as its lock file tells.
    struct Holder {
        qint64 pid = 0;
        std::string host;  // empty when it did not say

        bool operator==(const Holder&) const = default;
    };

    enum class State {
        Held,      // this process keeps the bookings
        TakenBy,   // another live process does: this one must neither write nor send
        Unusable,  // no lock can be made here (no folder, no permission); the outbox goes on
    };
    State take();
    // For TakenBy and Unusable: who holds it ("process 4242 on host, which holds …") or
    // what failed, for the console.
    const std::string& problem() const { return _problem; }
    // For TakenBy: who holds it; none when its lock file cannot be read.
    const std::optional<Holder>& holder() const { return _holder; }

private:
    QLockFile _lock;
    QString _path;
    std::string _problem;
    std::optional<Holder> _holder;
};

}  // namespace kestro::app::booking
