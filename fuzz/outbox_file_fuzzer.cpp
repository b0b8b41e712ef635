// The input is the outbox file an earlier run (or a person, or another program) left
// behind. Reading it never throws; a file it cannot read whole is kept aside byte for
// byte; every booking (and the running interval, and the record of delivered bookings) it
// takes from the file is on disk again at once and reads back the same, so that a restart
// after any write finds exactly what waits.
#include <QByteArray>
#include <QDir>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <list>
#include <string>

#include "app/booking/outbox_file.h"
#include "fuzz/invariants.h"
#include "fuzz/scratch_folder.h"

namespace {

using kestro::app::booking::Booking;
using kestro::app::booking::OutboxContents;
using kestro::app::booking::OutboxFile;
using kestro::fuzz::fail;
using kestro::fuzz::readBytes;
using kestro::fuzz::require;

bool same(const Booking& a, const Booking& b) {
    return a.issueKey == b.issueKey && a.seconds == b.seconds && a.account == b.account &&
           a.tokenTag == b.tokenTag && a.intervalStart == b.intervalStart &&
           a.intervalEnd == b.intervalEnd && a.started == b.started &&
           a.unsettledSince == b.unsettledSince && a.emptyLookUps == b.emptyLookUps &&
           a.lastLookUpAt == b.lastLookUpAt && a.jiraFailures == b.jiraFailures &&
           a.failingSince == b.failingSince && a.hold == b.hold && a.lastStatus == b.lastStatus &&
           a.otherWorklogs == b.otherWorklogs && a.otherMembers == b.otherMembers;
}

bool same(const OutboxContents& a, const OutboxContents& b) {
    return a.running == b.running && a.delivered == b.delivered &&
           a.bookings.size() == b.bookings.size() &&
           std::equal(a.bookings.begin(), a.bookings.end(), b.bookings.begin(),
                      [](const Booking& x, const Booking& y) { return same(x, y); });
}

OutboxContents readAll(const QString& path) {
    try {
        return OutboxFile(path).read();
    } catch (const std::exception& e) {
        fail(std::string("reading the outbox let an exception escape: ") + e.what());
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The outbox says on the console what it did with each file; libFuzzer's own lines
    // would drown in that.
    std::cout.rdbuf(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QDir& dir = kestro::fuzz::scratchFolder();
    kestro::fuzz::empty(dir);
    const QString path = dir.filePath(QStringLiteral("outbox.json"));
    const QString aside = path + QStringLiteral(".damaged");
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    kestro::fuzz::writeBytes(path, input);

    const OutboxContents bookings = readAll(path);
    if (const auto keptAside = readBytes(aside)) {
        require(*keptAside == input, "the file kept aside is not the file as it was");
        if (bookings.bookings.empty() && !bookings.running && bookings.delivered.empty()) {
            require(!readBytes(path), "a file that held nothing readable was written anew");
        }
    } else {
        require(readBytes(path) == input, "a file read whole was changed by reading it");
    }
    // What a restart now would find.
    require(same(readAll(path), bookings), "the bookings read back different");
    require(!readBytes(path + QStringLiteral(".damaged.1")),
            "a file written by the outbox itself did not read back whole");

    OutboxFile file(path);
    require(same(file.read(), bookings), "a second reading differs");
    require(!file.write(bookings), "the bookings could not be written back");
    require(same(readAll(path), bookings), "the bookings written back read different");
    return 0;
}
