// The outbox file: what a run leaves for the next, written crash-safely, and what is done
// with a file that cannot be read.
#include "app/booking/outbox_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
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
        booking.authorEmail = "ivan@kestro.example";
        booking.intervalStart = base::Instant(1'765'880'130'123'000us);
        booking.intervalEnd = booking.intervalStart + 1h;
        return booking;
    }

    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("outbox.json"));
};

TEST_F(OutboxFileTest, BookingsReadBackAsWrittenWithWhatThisVersionDoesNotKnow) {
    writeRaw(R"({"bookings":[{"issue":"KT-1","seconds":3600,"author":"ivan@kestro.example",
        "intervalStart":"2025-12-16T10:15:30.123Z","intervalEnd":"2025-12-16T11:15:30.123Z",
        "firstAttemptAt":"2025-12-16T11:15:31.000Z","refused":true,"otherWorklogs":["10100","10007"],
        "note":{"by":"a newer version"}}],
        "format":2})");
    OutboxFile file(path);
    std::list<Booking> bookings = file.read();
    ASSERT_EQ(bookings.size(), 1u);
    const Booking& read = bookings.front();
    EXPECT_EQ(read.issueKey, "KT-1");
    EXPECT_EQ(read.seconds, 3600);
    EXPECT_EQ(read.intervalEnd - read.intervalStart, 1h);
    ASSERT_TRUE(read.firstAttemptAt.has_value());
    EXPECT_EQ(*read.firstAttemptAt - read.intervalEnd, 877ms);
    EXPECT_TRUE(read.refused);
    EXPECT_EQ(read.otherWorklogs, (std::set<std::string>{"10007", "10100"}));

    bookings.push_back(sample("KT-2"));
    ASSERT_TRUE(file.write(bookings));
    const auto written =
        nlohmann::ordered_json::parse(raw(QStringLiteral("outbox.json")).toStdString());
    EXPECT_EQ(written["format"], 2);
    EXPECT_EQ(written["bookings"][0]["note"]["by"], "a newer version");
    EXPECT_EQ(written["bookings"][1]["issue"], "KT-2");
    EXPECT_FALSE(written["bookings"][1].contains("firstAttemptAt"));
    EXPECT_EQ(written["bookings"][0]["otherWorklogs"], (nlohmann::ordered_json{"10007", "10100"}));
    EXPECT_FALSE(written["bookings"][1].contains("otherWorklogs"));

    const std::list<Booking> again = OutboxFile(path).read();
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again.back().intervalStart, sample("KT-2").intervalStart);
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
        R"("otherWorklogs":[10100]}]})",  // an id that is not text
    };
    int number = 0;
    for (const QByteArray& damaged : cases) {
        SCOPED_TRACE(damaged.toStdString());
        writeRaw(damaged);
        test::ConsoleCapture console;
        OutboxFile file(path);
        EXPECT_TRUE(file.read().empty());
        const QString aside = number == 0 ? QStringLiteral("outbox.json.damaged")
                                          : QStringLiteral("outbox.json.damaged.%1").arg(number);
        EXPECT_EQ(raw(aside), damaged);
        EXPECT_TRUE(console.containsLineStartingWith("The bookings file " + path.toStdString() +
                                                     " cannot be read ("));
        ASSERT_TRUE(file.write({sample("KT-9")}));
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
    const std::list<Booking> kept = OutboxFile(path).read();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept.front().issueKey, "KT-1");
    EXPECT_EQ(kept.back().issueKey, "KT-3");
    EXPECT_EQ(raw(QStringLiteral("outbox.json.damaged")), damaged);
    EXPECT_TRUE(console.containsLineStartingWith(
        "The bookings file " + path.toStdString() +
        " cannot be read (a booking lacks its issue, seconds or author; 1 of 3 bookings cannot "
        "be read); it is kept as " +
        path.toStdString() + ".damaged and the outbox starts with the 2 readable one(s)"))
        << ::testing::PrintToString(console.lines());
    // On disk at once, as if the process ended now.
    const std::list<Booking> again = OutboxFile(path).read();
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again.back().seconds, 120);
    EXPECT_EQ(nlohmann::json::parse(raw(QStringLiteral("outbox.json")).toStdString())["format"], 2);
}

TEST_F(OutboxFileTest, AFailedWriteLeavesTheFileAsItWas) {
    OutboxFile file(path);
    ASSERT_TRUE(file.write({sample("KT-1")}));
    const QByteArray before = raw(QStringLiteral("outbox.json"));
    test::ConsoleCapture console;
    {
        const test::FileSizeLimit fullDisk(16);
        EXPECT_FALSE(file.write({sample("KT-1"), sample("KT-2")}));
    }
    EXPECT_EQ(raw(QStringLiteral("outbox.json")), before);
    EXPECT_TRUE(console.containsLineStartingWith("Cannot keep the bookings in "));
    EXPECT_EQ(OutboxFile(path).read().size(), 1u);
}

TEST_F(OutboxFileTest, LeftoversOfAnInterruptedWriteAreRemovedAndMissingFileHoldsNothing) {
    QFile leftover(dir.filePath(QStringLiteral("outbox.json.Ab12Cd")));
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.write("{}");
    leftover.close();
    test::ConsoleCapture console;
    EXPECT_TRUE(OutboxFile(path).read().empty());
    EXPECT_FALSE(leftover.exists());
    EXPECT_TRUE(console.containsLineStartingWith("Removed "));
    EXPECT_FALSE(QFile::exists(path));
}

}  // namespace
}  // namespace kestro::app::booking
