// The one instance per user, over real local sockets (named pipes on Windows) and real
// processes: the test's own instances and single_instance_holder, each at an address of
// the test's own with the checks of the user's own.
#include "app/instance/single_instance.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QUuid>
#include <algorithm>
#include <memory>
#include <vector>

#include "tests/app/instance/holder.h"
#include "tests/support/event_loop.h"

namespace kestro::app::instance {
namespace {

using Outcome = Claim::Outcome;

// The console line of a later start whose running instance answered and was brought to the front.
constexpr const char* kBroughtToFrontLine =
    "Another Kestro Time Tracker is already running for this user; it was brought to the "
    "front.";

// Each test gets a fresh temporary folder holding the lock file and, off Windows, the socket, so
// no two tests share an address.
class SingleInstanceTest : public ::testing::Test {
protected:
    InstanceAddress makeAddress() const {
#ifdef Q_OS_WIN
        // Pipe names are one namespace for the machine: one of the test's own.
        const QString server = QStringLiteral("kestro-single-instance-test-") +
                               QUuid::createUuid().toString(QUuid::WithoutBraces);
#else
        // Off Windows the server name is a socket path inside the folder, which the tests look for
        // on disk.
        const QString server = _folder.filePath(QStringLiteral("tracker.socket"));
#endif
        return addressAt(server, _folder.filePath(QStringLiteral("tracker.lock")));
    }

    QTemporaryDir _folder;
    // Members initialize in declaration order, so _folder exists before makeAddress reads its
    // path.
    const InstanceAddress _at = makeAddress();
};

// Follows one claim through its whole life in this process: held, listening, the socket closed to
// group and others, and both files removed when the holder is destroyed, so a new claim succeeds.
TEST_F(SingleInstanceTest, TheFirstClaimListensForThisUserOnlyAndLeavesNothingWhenItEnds) {
    {
        SingleInstance first(_at);
        const Claim claim = first.claim();
        EXPECT_EQ(claim.outcome, Outcome::Claimed);
        EXPECT_FALSE(claim.endsThisStart());
        EXPECT_EQ(claim.consoleLine(), "");
        EXPECT_TRUE(first.isClaimed());
        // Claiming again on a holder that already holds the claim gives Claimed instead of
        // colliding with itself.
        EXPECT_EQ(first.claim().outcome, Outcome::Claimed) << "a second claim of the same holder";
        EXPECT_TRUE(QFileInfo::exists(_at.lockFile));
#ifndef Q_OS_WIN
        const QFileInfo socket(_at.serverName);
        ASSERT_TRUE(socket.exists());
        // The mask is every permission bit except the owner's; if any of them is set, the test
        // fails.
        const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                            QFileDevice::WriteOther | QFileDevice::ExeOther;
        EXPECT_EQ(socket.permissions() & others, QFileDevice::Permissions())
            << "the socket is open to other users";
#endif
    }
    EXPECT_FALSE(QFileInfo::exists(_at.lockFile));
#ifndef Q_OS_WIN
    EXPECT_FALSE(QFileInfo::exists(_at.serverName));
#endif
    SingleInstance next(_at);
    EXPECT_EQ(next.claim().outcome, Outcome::Claimed);
}

// Speaks to the running instance by hand. Only the exact line "raise" with its newline runs the
// handler and gets "raised" back. Any other line, or 100 bytes without a newline, gets no answer.
// In every case the running instance closes the connection.
TEST_F(SingleInstanceTest, AnswersARequestToComeToTheFrontAndNothingElse) {
    SingleInstance running(_at);
    ASSERT_EQ(running.claim().outcome, Outcome::Claimed);
    int raises = 0;
    running.setRaiseHandler([&] { ++raises; });

    struct Case {
        const char* what;
        QByteArray request;
        int raises;
        QByteArray answer;
    };
    const Case cases[] = {
        {"the request", "raise\n", 1, "raised\n"},
        {"another line", "hello\n", 0, ""},
        {"the request's word in a longer line", "raise the window\n", 0, ""},
        {"a long line without its end", QByteArray(100, 'x'), 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        raises = 0;
        QLocalSocket client;
        QByteArray answer;
        // The answer is gathered as it arrives and once more after the close, since data may still
        // be buffered when the state turns unconnected.
        QObject::connect(&client, &QLocalSocket::readyRead, [&] { answer += client.readAll(); });
        client.connectToServer(_at.serverName);
        ASSERT_TRUE(client.waitForConnected(5000));
        client.write(c.request);
        // spinUntil runs this process's event loop, which is what lets the running instance in
        // this same process read and answer.
        EXPECT_TRUE(test::spinUntil([&] {
            return client.state() == QLocalSocket::UnconnectedState;
        })) << "the running instance did not close the connection";
        answer += client.readAll();
        EXPECT_EQ(raises, c.raises);
        EXPECT_EQ(answer, c.answer);
    }
}

// A holder process claims. Two later starts in this process each get BroughtToFront, and the
// holder prints one more "raised" line for each.
TEST_F(SingleInstanceTest, ALaterStartBringsTheRunningOneToTheFrontAndEnds) {
    Holder running(_at);
    ASSERT_TRUE(running.waitForLines(1));
    ASSERT_EQ(running.firstLine(), QStringLiteral("claimed"));

    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        SingleInstance later(_at);
        const Claim claim = later.claim();
        EXPECT_EQ(claim.outcome, Outcome::BroughtToFront);
        EXPECT_TRUE(claim.endsThisStart());
        EXPECT_EQ(claim.consoleLine(), kBroughtToFrontLine);
        EXPECT_FALSE(later.isClaimed());
        // The holder's first line is "claimed", so after the n-th start it has n + 1 lines and
        // line n is "raised".
        ASSERT_TRUE(running.waitForLines(1 + start));
        EXPECT_EQ(running.lines().value(start), QStringLiteral("raised"));
    }
}

// The reverse of the test above: here the running instance is in this process, and the later start
// is a holder process that prints only brought-to-front and exits with 0.
TEST_F(SingleInstanceTest, TheRunningOneHearsALaterStartProcess) {
    SingleInstance running(_at);
    ASSERT_EQ(running.claim().outcome, Outcome::Claimed);
    int raises = 0;
    running.setRaiseHandler([&] { ++raises; });

    Holder later(_at);
    // Waiting spins this process's event loop, which lets running answer the later start and run
    // its handler once.
    ASSERT_TRUE(later.waitForExit());
    EXPECT_EQ(later.lines(), QStringList{QStringLiteral("brought-to-front")});
    EXPECT_EQ(later.exitCode(), 0);
    EXPECT_EQ(raises, 1);
}

// The holder claims and is then killed with no clean-up. The asserts below make sure the lock file
// and, off Windows, the socket file are left behind, so the next claim really has to take them
// over.
TEST_F(SingleInstanceTest, TakesOverWhatAKilledInstanceLeft) {
    {
        Holder crashed(_at);
        ASSERT_TRUE(crashed.waitForLines(1));
        ASSERT_EQ(crashed.firstLine(), QStringLiteral("claimed"));
        crashed.killHard();
    }
    ASSERT_TRUE(QFileInfo::exists(_at.lockFile)) << "the crash left no lock file";
#ifndef Q_OS_WIN
    ASSERT_TRUE(QFileInfo::exists(_at.serverName)) << "the crash left no socket file";
#endif

    SingleInstance next(_at);
    EXPECT_EQ(next.claim().outcome, Outcome::Claimed);
    // It listens for real: a later start finds it.
    Holder later(_at);
    ASSERT_TRUE(later.waitForExit());
    EXPECT_EQ(later.lines(), QStringList{QStringLiteral("brought-to-front")});
}

#ifndef Q_OS_WIN
// A regular file lying where the socket belongs must not stop a claim either, and the claim must
// still listen there.
TEST_F(SingleInstanceTest, TakesOverAPlainFileWhereTheSocketBelongs) {
    QFile leftover(_at.serverName);
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();

    SingleInstance next(_at);
    EXPECT_EQ(next.claim().outcome, Outcome::Claimed);
    Holder later(_at);
    ASSERT_TRUE(later.waitForExit());
    EXPECT_EQ(later.lines(), QStringList{QStringLiteral("brought-to-front")});
}
#endif

// Four holders start at once on the same address. Exactly one prints "claimed"; the other three
// print brought-to-front and exit with 0. The winner prints "raised" once for each of them.
TEST_F(SingleInstanceTest, OfStartsAtTheSameMomentExactlyOneRuns) {
    constexpr int kStarts = 4;
    // After each round the winner is killed: the next round also takes over its leftovers.
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::unique_ptr<Holder>> starts;
        for (int i = 0; i < kStarts; ++i) {
            starts.push_back(std::make_unique<Holder>(_at));
        }
        for (const auto& start : starts) {
            ASSERT_TRUE(start->waitForLines(1));
        }
        const auto claimed = std::count_if(starts.begin(), starts.end(), [](const auto& start) {
            return start->firstLine() == QStringLiteral("claimed");
        });
        ASSERT_EQ(claimed, 1);
        Holder* winner = nullptr;
        for (const auto& start : starts) {
            if (start->firstLine() == QStringLiteral("claimed")) {
                winner = start.get();
                continue;
            }
            EXPECT_EQ(start->firstLine(), QStringLiteral("brought-to-front"));
            ASSERT_TRUE(start->waitForExit());
            EXPECT_EQ(start->exitCode(), 0);
        }
        // One "claimed" line plus kStarts - 1 "raised" lines make kStarts lines in all.
        ASSERT_TRUE(winner->waitForLines(kStarts));
        EXPECT_EQ(winner->lines().count(QStringLiteral("raised")), kStarts - 1);
        // Killed hard, the winner leaves its lock and socket behind for the next round to take
        // over.
        winner->killHard();
    }
}

// The hang holder claims and then sleeps without ever running its event loop, so nothing answers.
// The later start still gets an outcome that ends it, and it takes no claim.
TEST_F(SingleInstanceTest, ARunningOneThatDoesNotAnswerStillEndsTheLaterStart) {
    Holder stuck(_at, QStringLiteral("hang"));
    ASSERT_TRUE(stuck.waitForLines(1));
    ASSERT_EQ(stuck.firstLine(), QStringLiteral("claimed"));

    SingleInstance later(_at);
    const Claim claim = later.claim();
    EXPECT_EQ(claim.outcome, Outcome::AnotherDidNotAnswer);
    EXPECT_TRUE(claim.endsThisStart());
    EXPECT_EQ(claim.consoleLine(),
              "Another Kestro Time Tracker is already running for this user but did not answer; "
              "this start ends.");
    EXPECT_FALSE(later.isClaimed());
}

// With quit-after-raise the holder leaves its event loop after one raise and returns from main.
// Its instance is destroyed there, removing both files, so the next claim succeeds.
TEST_F(SingleInstanceTest, ARunningOneThatEndsInOrderLeavesTheAddressToTheNextStart) {
    Holder running(_at, QStringLiteral("quit-after-raise"));
    ASSERT_TRUE(running.waitForLines(1));
    ASSERT_EQ(running.firstLine(), QStringLiteral("claimed"));
    {
        // later is destroyed within this block, before the test waits for the holder to exit.
        SingleInstance later(_at);
        EXPECT_EQ(later.claim().outcome, Outcome::BroughtToFront);
    }
    ASSERT_TRUE(running.waitForExit());
    EXPECT_EQ(running.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(_at.lockFile));
#ifndef Q_OS_WIN
    EXPECT_FALSE(QFileInfo::exists(_at.serverName));
#endif
    SingleInstance next(_at);
    EXPECT_EQ(next.claim().outcome, Outcome::Claimed);
}

// The start of every unguarded console line; the reason follows the parenthesis.
constexpr const char* kUnguardedStart =
    "Cannot make sure that only one Kestro Time Tracker runs for this user (";

// Two addresses where no claim can be made: one with no names and a stated problem, and one whose
// lock file lies in a missing folder. Both are expected to give Unguarded without ending the
// start, to name their reason, and to hold nothing.
TEST_F(SingleInstanceTest, WhereNoClaimCanBeMadeTheStartRunsUnguardedAndSaysWhy) {
    InstanceAddress noAddress = _at;
    noAddress.serverName.clear();
    noAddress.lockFile.clear();
    noAddress.problem = "no runtime folder";
    InstanceAddress noLockFolder = _at;
    noLockFolder.lockFile = _folder.filePath(QStringLiteral("missing/tracker.lock"));
    struct Case {
        const char* what;
        InstanceAddress address;
        std::string inReason;
    };
    const Case cases[] = {
        {"no address for this user", noAddress, "no runtime folder"},
        {"the lock's folder does not exist", noLockFolder, "cannot lock"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SingleInstance start(c.address);
        const Claim claim = start.claim();
        EXPECT_EQ(claim.outcome, Outcome::Unguarded);
        EXPECT_FALSE(claim.endsThisStart());
        EXPECT_NE(claim.reason.find(c.inReason), std::string::npos) << claim.reason;
        // rfind with position 0 returns 0 only when the line begins with the prefix.
        EXPECT_EQ(claim.consoleLine().rfind(kUnguardedStart, 0), 0u) << claim.consoleLine();
        EXPECT_FALSE(start.isClaimed());
    }
    // Neither held the lock.
    SingleInstance next(_at);
    EXPECT_EQ(next.claim().outcome, Outcome::Claimed);
}

#ifndef Q_OS_WIN
// On Windows a pipe another process made first is what keeps a start from listening; the
// platform's own test makes one.
TEST_F(SingleInstanceTest, AStartThatCannotListenRunsUnguardedAndKeepsTheLockUntilItEnds) {
    struct Case {
        const char* what;
        QString serverName;
    };
    // The folder path plus 120 characters is longer than a Unix socket address can be, and a
    // missing folder stops listening too. In both cases the lock itself can still be taken.
    const Case cases[] = {
        // Longer than a socket address can be.
        {"a socket path too long", _folder.filePath(QString(120, QLatin1Char('s')))},
        {"a socket in a folder that does not exist",
         _folder.filePath(QStringLiteral("missing/tracker.socket"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The lock file stays the same as _at's; only the server name changes.
        const InstanceAddress at = addressAt(c.serverName, _at.lockFile);
        {
            SingleInstance start(at);
            const Claim claim = start.claim();
            EXPECT_EQ(claim.outcome, Outcome::Unguarded);
            EXPECT_FALSE(claim.endsThisStart());
            EXPECT_EQ(
                claim.reason.rfind("cannot listen at " + c.serverName.toStdString() + ": ", 0), 0u)
                << claim.reason;
            EXPECT_EQ(claim.consoleLine().rfind(kUnguardedStart, 0), 0u) << claim.consoleLine();
            EXPECT_FALSE(start.isClaimed());
            // A second claim on the same start gives back the same reason.
            EXPECT_EQ(start.claim().reason, claim.reason) << "a second claim of the same start";

            // A later start finds the lock held and ends, instead of running unguarded too.
            Holder later(at);
            ASSERT_TRUE(later.waitForExit(30000));
            // Joining all lines with '|' makes sure that "did-not-answer" is the holder's only
            // line, with no unguarded line beside it.
            EXPECT_EQ(later.lines().join(QLatin1Char('|')).toStdString(), "did-not-answer");
            EXPECT_EQ(later.exitCode(), 0);
        }
        // Given up with the start: the next one runs, unguarded as the place still is.
        Holder next(at);
        // Once the start is destroyed, the lock is free. The next holder can take it but still
        // cannot listen, so it prints an unguarded line.
        ASSERT_TRUE(next.waitForExit());
        EXPECT_TRUE(next.firstLine().startsWith(QStringLiteral("unguarded cannot listen at ")))
            << next.firstLine().toStdString();
    }
}
#endif

}  // namespace
}  // namespace kestro::app::instance
