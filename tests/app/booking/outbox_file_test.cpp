// The outbox file: what a run leaves for the next, written crash-safely, and what is done
// with a file that cannot be read.
#include "app/booking/outbox_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "tests/support/console_capture.h"
#include "tests/support/file_size_limit.h"

namespace kestro::app::booking {
namespace {

using namespace std::chrono_literals;

class OutboxFileTest : public ::testing::Test {
protected:
    void writeRaw(const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray raw(const QString& name) const {
        QFile file(dir.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static Booking sample(const std::string& key) {
        Booking booking;
        booking.issueKey = key;
        booking.seconds = 3600;
        booking.account = {"ipetrov", "ivan@kestro.example"};
        booking.intervalStart = base::Instant(1'765'880'130'123'000us);
        booking.intervalEnd = booking.intervalStart + 1h;
        booking.started = "2025-12-16T13:15:30.123+0300";
        return booking;
    }

    static OutboxContents only(std::list<Booking> bookings) {
        return {std::move(bookings), std::nullopt, {}};
    }

    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("outbox.json"));
};

// An earlier version wrote "firstAttemptAt" and "refused", no start and no account name.
TEST_F(OutboxFileTest, BookingsReadBackAsWrittenWithWhatThisVersionDoesNotKnow) {
    writeRaw(R"({"bookings":[{"issue":"KT-1","seconds":3600,"author":"ivan@kestro.example",
        "intervalStart":"2025-12-16T10:15:30.123Z","intervalEnd":"2025-12-16T11:15:30.123Z",
        "firstAttemptAt":"2025-12-16T11:15:31.000Z","refused":true,"otherWorklogs":["10100","10007"],
        "note":{"by":"a newer version"}}],
        "format":2})");
    OutboxFile file(path);
    std::list<Booking> bookings = file.read().bookings;
    ASSERT_EQ(bookings.size(), 1u);
    const Booking& read = bookings.front();
    EXPECT_EQ(read.issueKey, "KT-1");
    EXPECT_EQ(read.seconds, 3600);
    EXPECT_EQ(read.account, (remote::JiraAccount{"", "ivan@kestro.example"}));
    EXPECT_EQ(read.intervalEnd - read.intervalStart, 1h);
    ASSERT_TRUE(read.unsettledSince.has_value());
    EXPECT_EQ(*read.unsettledSince - read.intervalEnd, 877ms);
    EXPECT_EQ(read.hold, Hold::Refused);
    EXPECT_TRUE(read.started.empty());
    EXPECT_EQ(read.otherWorklogs, (std::set<std::string>{"10007", "10100"}));

    Booking full = sample("KT-2");
    full.tokenTag = "0123456789abcdef";
    full.emptyLookUps = 1;
    full.lastLookUpAt = full.intervalEnd + 5min;
    full.unsettledSince = full.intervalEnd + 1min;
    full.jiraFailures = 4;
    full.failingSince = full.intervalEnd + 2min;
    full.hold = Hold::Failing;
    full.lastStatus = 503;
    bookings.push_back(full);
    RunningInterval running{"KT-3",
                            full.intervalEnd,
                            full.intervalEnd + 17min,
                            {"ipetrov", "ivan@kestro.example"},
                            "",
                            "2025-12-16T14:15:30.123+0300"};
    ASSERT_FALSE(file.write({bookings, running, {}}).has_value());
    const auto written =
        nlohmann::ordered_json::parse(raw(QStringLiteral("outbox.json")).toStdString());
    EXPECT_EQ(written["format"], 2);
    EXPECT_EQ(written["bookings"][0]["note"]["by"], "a newer version");
    EXPECT_EQ(written["bookings"][0]["hold"], "refused");
    EXPECT_EQ(written["bookings"][1]["issue"], "KT-2");
    EXPECT_EQ(written["bookings"][1]["started"], "2025-12-16T13:15:30.123+0300");
    EXPECT_FALSE(written["bookings"][1].contains("firstAttemptAt"));
    EXPECT_EQ(written["bookings"][0]["otherWorklogs"], (nlohmann::ordered_json{"10007", "10100"}));
    EXPECT_FALSE(written["bookings"][1].contains("otherWorklogs"));
    EXPECT_EQ(written["running"]["issue"], "KT-3");

    const OutboxContents again = OutboxFile(path).read();
    ASSERT_EQ(again.bookings.size(), 2u);
    const Booking& back = again.bookings.back();
    EXPECT_EQ(back.intervalStart, full.intervalStart);
    EXPECT_EQ(back.account, full.account);
    EXPECT_EQ(back.tokenTag, full.tokenTag);
    EXPECT_EQ(back.started, full.started);
    EXPECT_EQ(back.unsettledSince, full.unsettledSince);
    EXPECT_EQ(back.emptyLookUps, 1);
    EXPECT_EQ(back.lastLookUpAt, full.lastLookUpAt);
    EXPECT_EQ(back.jiraFailures, 4);
    EXPECT_EQ(back.failingSince, full.failingSince);
    EXPECT_EQ(back.hold, Hold::Failing);
    EXPECT_EQ(back.lastStatus, 503);
    EXPECT_EQ(again.running, std::optional(running));
}

// The record of what Jira took is a member of the file of its own: an earlier version's
// file has none, and an earlier version, which keeps the members of the file it does not
// know as they are, finds its bookings and the running interval as it wrote them.
TEST_F(OutboxFileTest, TheRecordOfDeliveredBookingsIsAMemberOfItsOwn) {
    writeRaw(R"({"bookings":[{"issue":"KT-1","seconds":3600,"author":"ivan@kestro.example",
        "intervalStart":"2025-12-16T10:15:30.123Z","intervalEnd":"2025-12-16T11:15:30.123Z",
        "started":"2025-12-16T13:15:30.123+0300"}],"format":2})");
    OutboxFile file(path);
    OutboxContents contents = file.read();
    EXPECT_EQ(contents.bookings.size(), 1u);
    EXPECT_TRUE(contents.delivered.empty());

    DeliveredBooking taken;
    taken.issueKey = "KT-7";
    taken.account = {"ipetrov", "ivan@kestro.example"};
    taken.tokenTag = "0123456789abcdef";
    taken.started = "2025-12-16T09:00:00.250+0300";
    taken.startedAt = base::Instant(1'765'864'800'250'000us);
    taken.seconds = 1800;
    taken.deliveredAt = taken.startedAt + 31min + 123ms;
    DeliveredBooking bare = taken;
    bare.account.name.clear();
    bare.tokenTag.clear();
    contents.delivered = {taken, bare};
    contents.running = RunningInterval{"KT-3",
                                       taken.deliveredAt,
                                       taken.deliveredAt + 1min,
                                       {"ipetrov", "ivan@kestro.example"},
                                       "",
                                       "2025-12-16T09:31:00.373+0300"};
    ASSERT_FALSE(file.write(contents).has_value());
    const auto written =
        nlohmann::ordered_json::parse(raw(QStringLiteral("outbox.json")).toStdString());
    EXPECT_EQ(written["format"], 2);
    EXPECT_EQ(written["delivered"][0],
              (nlohmann::ordered_json{{"issue", "KT-7"},
                                      {"seconds", 1800},
                                      {"author", "ivan@kestro.example"},
                                      {"authorName", "ipetrov"},
                                      {"tokenTag", "0123456789abcdef"},
                                      {"started", "2025-12-16T09:00:00.250+0300"},
                                      {"deliveredAt", "2025-12-16T06:31:00.373Z"}}));
    EXPECT_FALSE(written["delivered"][1].contains("authorName"));
    EXPECT_FALSE(written["delivered"][1].contains("tokenTag"));
    // What the earlier version reads of a booking and of the interval, nothing more.
    for (const auto& [name, value] : written["bookings"][0].items()) {
        EXPECT_TRUE(name == "issue" || name == "seconds" || name == "author" ||
                    name == "intervalStart" || name == "intervalEnd" || name == "started")
            << name;
    }
    for (const auto& [name, value] : written["running"].items()) {
        EXPECT_TRUE(name == "issue" || name == "startedAt" || name == "reachedAt" ||
                    name == "author" || name == "authorName" || name == "started")
            << name;
    }

    const OutboxContents again = OutboxFile(path).read();
    EXPECT_EQ(again.delivered, contents.delivered);
    EXPECT_EQ(again.bookings.size(), 1u);
    EXPECT_EQ(again.running, contents.running);
}

TEST_F(OutboxFileTest, WhatTheFileHoldsAlreadyIsNotWrittenAgain) {
    OutboxFile file(path);
    ASSERT_FALSE(file.write(only({sample("KT-1")})).has_value());
    {
        // Any write would fail now: the same contents do not touch the disk.
        const test::FileSizeLimit fullDisk(16);
        EXPECT_FALSE(file.write(only({sample("KT-1")})).has_value());
        EXPECT_TRUE(file.write(only({sample("KT-1"), sample("KT-2")})).has_value());
    }
    ASSERT_FALSE(file.write(only({sample("KT-1"), sample("KT-2")})).has_value());
    EXPECT_EQ(OutboxFile(path).read().bookings.size(), 2u);
}

TEST_F(OutboxFileTest, ADamagedFileIsKeptAsideNeverWrittenOver) {
    const QByteArray cases[] = {
        "{\"bookings\":[",                     // cut off
        "[1,2,3]",                             // not ours
        R"({"bookings":[{"issue":"KT-1"}]})",  // a booking without its seconds
        R"({"bookings":[{"issue":"KT-1","seconds":60,"author":"a","intervalStart":"soon",)"
        R"("intervalEnd":"2025-12-16T11:15:30.123Z"}]})",  // a time that is not one
        R"({"bookings":[{"issue":"KT-1","seconds":60,"author":"a",)"
        R"("intervalStart":"2025-12-16T11:14:30.123Z","intervalEnd":"2025-12-16T11:15:30.123Z",)"
        R"("otherWorklogs":[10100]}]})",                    // an id that is not text
        R"({"bookings":[],"delivered":{"issue":"KT-1"}})",  // a record that is not a list
        R"({"bookings":[],"delivered":[{"issue":"KT-1","seconds":60,"author":"a",)"
        R"("started":"yesterday","deliveredAt":"2025-12-16T11:15:30.123Z"}]})",  // no start
    };
    int number = 0;
    for (const QByteArray& damaged : cases) {
        SCOPED_TRACE(damaged.toStdString());
        writeRaw(damaged);
        test::ConsoleCapture console;
        OutboxFile file(path);
        EXPECT_TRUE(file.read().bookings.empty());
        const QString aside = number == 0 ? QStringLiteral("outbox.json.damaged")
                                          : QStringLiteral("outbox.json.damaged.%1").arg(number);
        EXPECT_EQ(raw(aside), damaged);
        EXPECT_TRUE(console.containsLineStartingWith("The bookings file " + path.toStdString() +
                                                     " cannot be read ("));
        ASSERT_FALSE(file.write(only({sample("KT-9")})).has_value());
        EXPECT_EQ(raw(aside), damaged) << "the copy kept aside is never written";
        ++number;
    }
}

// One booking that cannot be read does not hold back the others: they are worked off
// from a new file, and the file as it was is kept aside.
TEST_F(OutboxFileTest, TheReadableBookingsOfADamagedFileAreKept) {
    const QByteArray damaged =
        R"({"bookings":[{"issue":"KT-1","seconds":60,"author":"a","intervalStart":)"
        R"("2025-12-16T11:14:30.123Z","intervalEnd":"2025-12-16T11:15:30.123Z"},)"
        R"({"issue":"KT-2","seconds":"sixty"},)"
        R"({"issue":"KT-3","seconds":120,"author":"a","intervalStart":)"
        R"("2025-12-16T11:14:30.123Z","intervalEnd":"2025-12-16T11:16:30.123Z"}],"format":2})";
    writeRaw(damaged);
    test::ConsoleCapture console;
    const std::list<Booking> kept = OutboxFile(path).read().bookings;
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept.front().issueKey, "KT-1");
    EXPECT_EQ(kept.back().issueKey, "KT-3");
    EXPECT_EQ(raw(QStringLiteral("outbox.json.damaged")), damaged);
    EXPECT_TRUE(console.containsLineStartingWith(
        "The bookings file " + path.toStdString() +
        " cannot be read (a booking's \"seconds\" is not a whole number; 1 of 3 bookings cannot "
        "be read); it is kept as " +
        path.toStdString() + ".damaged and the outbox starts with the 2 readable one(s)"))
        << ::testing::PrintToString(console.lines());
    // On disk at once, as if the process ended now.
    const std::list<Booking> again = OutboxFile(path).read().bookings;
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again.back().seconds, 120);
    EXPECT_EQ(nlohmann::json::parse(raw(QStringLiteral("outbox.json")).toStdString())["format"], 2);
}

// A damaged file that cannot even be copied aside (a full disk) stays where it is; what can
// be read of it waits in it for the next run, and is kept in every write once the copy can
// be made, so that neither a crash nor the next write loses it.
TEST_F(OutboxFileTest, ADamagedFileThatCannotBeCopiedAsideKeepsItsReadableBookingsForTheNextRun) {
    const QByteArray damaged =
        R"({"bookings":[{"issue":"KT-1","seconds":60,"author":"a","intervalStart":)"
        R"("2025-12-16T11:14:30.123Z","intervalEnd":"2025-12-16T11:15:30.123Z"},)"
        R"({"issue":"KT-2","seconds":"sixty"}]})";
    writeRaw(damaged);
    test::ConsoleCapture console;
    OutboxFile file(path);
    {
        const test::FileSizeLimit fullDisk(16);
        EXPECT_TRUE(file.read().bookings.empty()) << "worked off while the file still holds it";
        EXPECT_TRUE(file.write(only({sample("KT-9")})).has_value());
    }
    EXPECT_EQ(raw(QStringLiteral("outbox.json")), damaged);
    EXPECT_TRUE(console.containsLineStartingWith("The bookings file " + path.toStdString() +
                                                 " cannot be read ("));
    ASSERT_FALSE(file.write(only({sample("KT-9")})).has_value());
    EXPECT_EQ(raw(QStringLiteral("outbox.json.damaged")), damaged);
    const std::list<Booking> next = OutboxFile(path).read().bookings;
    ASSERT_EQ(next.size(), 2u);
    EXPECT_EQ(next.front().issueKey, "KT-1");
    EXPECT_EQ(next.back().issueKey, "KT-9");
}

// The interval a crash left running in a damaged file that cannot be put aside waits as
// the booking it came to: a task of this run must not take its place in the file.
TEST_F(OutboxFileTest, AHeldBackRunningIntervalWaitsAsItsBooking) {
    const QByteArray damaged =
        R"({"bookings":[{"issue":"KT-2","seconds":"sixty"}],"running":{"issue":"KT-1",)"
        R"("startedAt":"2025-12-16T10:00:00.000Z","reachedAt":"2025-12-16T11:00:00.000Z",)"
        R"("author":"ivan@kestro.example","started":"2025-12-16T13:00:00.000+0300"}})";
    writeRaw(damaged);
    test::ConsoleCapture console;
    OutboxFile file(path);
    {
        const test::FileSizeLimit fullDisk(16);
        EXPECT_FALSE(file.read().running.has_value());
    }
    RunningInterval now{"KT-9", sample("KT-9").intervalStart,  sample("KT-9").intervalStart, {},
                        "",     "2025-12-16T13:15:30.123+0300"};
    ASSERT_FALSE(file.write({{}, now, {}}).has_value());
    const std::list<Booking> held = file.takeHeldBack();
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held.front().issueKey, "KT-1");
    EXPECT_EQ(held.front().seconds, 3600);
    EXPECT_EQ(held.front().started, "2025-12-16T13:00:00.000+0300");
    EXPECT_TRUE(file.takeHeldBack().empty()) << "handed over twice";
    // On disk until the caller writes it with the rest.
    const OutboxContents onDisk = OutboxFile(path).read();
    ASSERT_EQ(onDisk.bookings.size(), 1u);
    EXPECT_EQ(onDisk.bookings.front().issueKey, "KT-1");
    EXPECT_EQ(onDisk.running, std::optional(now));
}

// A file that cannot be opened at all cannot be copied either: it is renamed aside, and the
// outbox writes anew.
TEST_F(OutboxFileTest, AFileThatCannotBeOpenedIsPutAsideAndTheOutboxGoesOn) {
    ASSERT_TRUE(QDir().mkpath(path));  // a folder where the file should be
    test::ConsoleCapture console;
    OutboxFile file(path);
    EXPECT_TRUE(file.read().bookings.empty());
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("outbox.json.damaged"))).isDir());
    ASSERT_FALSE(file.write(only({sample("KT-1")})).has_value());
    EXPECT_EQ(OutboxFile(path).read().bookings.size(), 1u);
}

// Times that parse, but whose year in UTC is out of 1 to 9999, could not be written back.
TEST_F(OutboxFileTest, ATimeThatCannotBeWrittenBackIsDamage) {
    writeRaw(R"({"bookings":[{"issue":"K","seconds":60,"author":"","intervalStart":)"
             R"("9999-12-31T23-2","intervalEnd":"9999-12-31T00Z"}]})");
    test::ConsoleCapture console;
    EXPECT_TRUE(OutboxFile(path).read().bookings.empty());
    EXPECT_TRUE(console.containsLineStartingWith("The bookings file " + path.toStdString() +
                                                 " cannot be read (a booking's \"intervalStart\" "
                                                 "is not a time"));
}

TEST_F(OutboxFileTest, AFailedWriteLeavesTheFileAsItWas) {
    OutboxFile file(path);
    ASSERT_FALSE(file.write(only({sample("KT-1")})).has_value());
    const QByteArray before = raw(QStringLiteral("outbox.json"));
    {
        const test::FileSizeLimit fullDisk(16);
        EXPECT_TRUE(file.write(only({sample("KT-1"), sample("KT-2")})).has_value());
    }
    EXPECT_EQ(raw(QStringLiteral("outbox.json")), before);
    EXPECT_EQ(OutboxFile(path).read().bookings.size(), 1u);
    // Nothing is taken for written after a failure: the same contents go to disk again.
    ASSERT_FALSE(file.write(only({sample("KT-1"), sample("KT-2")})).has_value());
    EXPECT_EQ(OutboxFile(path).read().bookings.size(), 2u);
}

TEST_F(OutboxFileTest, LeftoversOfAnInterruptedWriteAreRemovedAndMissingFileHoldsNothing) {
    QFile leftover(dir.filePath(QStringLiteral("outbox.json.Ab12Cd")));
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.write("{}");
    leftover.close();
    test::ConsoleCapture console;
    EXPECT_TRUE(OutboxFile(path).read().bookings.empty());
    EXPECT_FALSE(leftover.exists());
    EXPECT_TRUE(console.containsLineStartingWith("Removed "));
    EXPECT_FALSE(QFile::exists(path));
}

}  // namespace
}  // namespace kestro::app::booking
