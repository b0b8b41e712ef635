// The Linux session watcher over a real Qt clock and event loop, against a stand-in logind
// and screen savers (tests/support/login_stand_in.py) on a system bus and a session bus of
// the test's own (tests/support/with_private_buses.sh).
#include "app/platform/linux/session_watcher_dbus.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QProcess>
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/session.h"
#include "base/qt_clock.h"
#include "tests/support/console_capture.h"
#include "tests/support/event_loop.h"
#include "tests/support/login_stand_in.h"

namespace kestro::app::away {

// For readable failures.
void PrintTo(SessionEvent event, std::ostream* out) {
    switch (event) {
        case SessionEvent::Sleep:
            *out << "Sleep";
            return;
        case SessionEvent::Wake:
            *out << "Wake";
            return;
        case SessionEvent::Lock:
            *out << "Lock";
            return;
        case SessionEvent::Unlock:
            *out << "Unlock";
            return;
    }
}

}  // namespace kestro::app::away

namespace kestro::app::platform {
namespace {

using away::SessionEvent;
using Events = std::vector<SessionEvent>;

const QString kNoBus = QStringLiteral("unix:path=/nonexistent/kestro-no-bus");

class SessionWatcherDbusTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Never the machine's own buses, where real logind and screen savers answer.
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SYSTEM_BUS_ADDRESS") ||
                     qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            << "run under tests/support/with_private_buses.sh";
        _sessionId = qgetenv("XDG_SESSION_ID");
        qunsetenv("XDG_SESSION_ID");
    }

    void TearDown() override {
        _listening.cancel();
        _watcher.reset();
        for (const QString& name : _connections) {
            QDBusConnection::disconnectFromBus(name);
        }
        if (_sessionId.isNull()) {
            qunsetenv("XDG_SESSION_ID");
        } else {
            qputenv("XDG_SESSION_ID", _sessionId);
        }
    }

    static QString systemBus() { return qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS"); }
    static QString sessionBus() { return qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"); }

    // A connection of the watcher's own, so that each watcher starts on fresh ones and an
    // impostor can be told where to send.
    QDBusConnection connection(const QString& address) {
        const QString name = QStringLiteral("watcher-%1").arg(_connections.size());
        _connections.push_back(name);
        return QDBusConnection::connectToBus(address, name);
    }

    void watch(std::unique_ptr<away::SessionWatcher> watcher) {
        _listening.cancel();
        _watcher = std::move(watcher);
        _changes.clear();
        _listening = _watcher->onChanged().listen(
            [this](const away::SessionChange& change) { _changes.push_back(change); });
        _watcher->start();
    }
    void watch(const QString& systemAddress, const QString& sessionAddress) {
        _system = connection(systemAddress);
        _session = connection(sessionAddress);
        watch(std::make_unique<SessionWatcherDbus>(_clock, _system, _session));
    }

    Events events() const {
        Events result;
        for (const auto& change : _changes) {
            result.push_back(change.event);
        }
        return result;
    }
    bool eventsCome(std::size_t count, int milliseconds = 10000) {
        return test::spinUntil([&] { return _changes.size() >= count; }, milliseconds);
    }

    // The session's signals are listened to once logind has named the session, later in
    // the loop: a command that the watcher then hears says that it listens.
    void waitUntilSessionHeard(test::LoginStandIn& standIn, const QString& command,
                               SessionEvent expected) {
        bool heard = false;
        for (int attempt = 0; attempt < 100 && !heard; ++attempt) {
            ASSERT_TRUE(standIn.send(command));
            heard = eventsCome(1, 100);
        }
        ASSERT_TRUE(heard) << "the watcher never heard " << command.toStdString();
        ASSERT_EQ(events(), Events{expected});
        _changes.clear();
    }

    base::QtClock _clock;
    QDBusConnection _system{QString()};
    QDBusConnection _session{QString()};
    std::unique_ptr<away::SessionWatcher> _watcher;
    base::Subscription _listening;
    std::vector<away::SessionChange> _changes;

private:
    std::vector<QString> _connections;
    QByteArray _sessionId;
};

TEST_F(SessionWatcherDbusTest, EachSignalOfLogindAndTheScreenSaversGivesItsEvent) {
    test::LoginStandIn standIn({});
    ASSERT_TRUE(standIn.ready());
    watch(systemBus(), sessionBus());
    ASSERT_NO_FATAL_FAILURE(
        waitUntilSessionHeard(standIn, QStringLiteral("unlock"), SessionEvent::Unlock));

    struct Case {
        const char* command;
        std::optional<SessionEvent> expected;
    };
    // Every event is checked against all those before it, so that one too many shows, also
    // after a command that must give none; repeats pass on as they come.
    const Case cases[] = {
        {"sleep true", SessionEvent::Sleep},  // logind's PrepareForSleep
        {"sleep false", SessionEvent::Wake},
        {"sleep false", SessionEvent::Wake},
        // A request to the session's locker, which may never lock nor say so: only what
        // the session then says of itself counts.
        {"lock", std::nullopt},
        {"unlock", SessionEvent::Unlock},
        {"locked-hint true", SessionEvent::Lock},  // its LockedHint
        {"idle-hint true", std::nullopt},          // another of its properties
        {"locked-hint false", SessionEvent::Unlock},
        {"idle-hint false", std::nullopt},
        {"fdo-saver true", SessionEvent::Lock},  // the screen savers
        {"fdo-saver false", SessionEvent::Unlock},
        {"kde-saver true", SessionEvent::Lock},
        {"kde-saver false", SessionEvent::Unlock},
        {"gnome-saver true", SessionEvent::Lock},
        {"gnome-saver true", SessionEvent::Lock},
        {"gnome-saver false", SessionEvent::Unlock},
        {"sleep true", SessionEvent::Sleep},
    };
    Events expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const base::Instant before = _clock.nowUtc();
        ASSERT_TRUE(standIn.send(QString::fromLatin1(c.command)));
        if (!c.expected) {
            continue;
        }
        expected.push_back(*c.expected);
        ASSERT_TRUE(eventsCome(expected.size()));
        EXPECT_EQ(events(), expected);
        EXPECT_LE(before, _changes.back().at);
        EXPECT_LE(_changes.back().at, _clock.nowUtc());
    }
}

TEST_F(SessionWatcherDbusTest, SignalsOfAProcessThatDoesNotOwnTheNameAreIgnored) {
    test::LoginStandIn standIn({});
    ASSERT_TRUE(standIn.ready());
    watch(systemBus(), sessionBus());
    ASSERT_NO_FATAL_FAILURE(
        waitUntilSessionHeard(standIn, QStringLiteral("unlock"), SessionEvent::Unlock));

    // The same signals from a connection of its own, to everyone and straight to the
    // watcher's connections.
    test::LoginStandIn impostor({QStringLiteral("--impostor"),
                                 QStringLiteral("--system-destination"), _system.baseService(),
                                 QStringLiteral("--session-destination"), _session.baseService()});
    ASSERT_TRUE(impostor.ready());
    for (const char* command : {"sleep true", "lock", "locked-hint true", "fdo-saver true",
                                "kde-saver true", "gnome-saver true"}) {
        ASSERT_TRUE(impostor.send(QString::fromLatin1(command)));
    }
    // A bus passes one sender's messages on in order, and these come after the impostor's.
    ASSERT_TRUE(standIn.send(QStringLiteral("sleep false")));
    ASSERT_TRUE(standIn.send(QStringLiteral("gnome-saver false")));
    ASSERT_TRUE(eventsCome(2));
    Events seen = events();
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (Events{SessionEvent::Wake, SessionEvent::Unlock}));
}

TEST_F(SessionWatcherDbusTest, TheSessionIsTheOneXdgSessionIdNamesElseThatOfThisProcess) {
    // c2 holds this process; 9x is another session of the machine, whose path logind
    // escapes (a leading digit).
    test::LoginStandIn standIn({QStringLiteral("--session"), QStringLiteral("c2"),
                                QStringLiteral("--session"), QStringLiteral("9x")});
    ASSERT_TRUE(standIn.ready());
    struct Case {
        const char* name;
        std::optional<QByteArray> xdgSessionId;
        QString watched;
        QString other;
    };
    const Case cases[] = {
        {"named by XDG_SESSION_ID", QByteArray("9x"), QStringLiteral("9x"), QStringLiteral("c2")},
        {"of this process", std::nullopt, QStringLiteral("c2"), QStringLiteral("9x")},
        {"of this process when XDG_SESSION_ID is empty", QByteArray(), QStringLiteral("c2"),
         QStringLiteral("9x")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.xdgSessionId) {
            qputenv("XDG_SESSION_ID", *c.xdgSessionId);
        } else {
            qunsetenv("XDG_SESSION_ID");
        }
        test::ConsoleCapture console;
        watch(systemBus(), sessionBus());
        ASSERT_NO_FATAL_FAILURE(waitUntilSessionHeard(
            standIn, QStringLiteral("locked-hint true ") + c.watched, SessionEvent::Lock));
        // The other session's lock comes first from the same sender, so it would come
        // first here too.
        ASSERT_TRUE(standIn.send(QStringLiteral("locked-hint true ") + c.other));
        ASSERT_TRUE(standIn.send(QStringLiteral("unlock ") + c.watched));
        ASSERT_TRUE(eventsCome(1));
        EXPECT_EQ(events(), Events{SessionEvent::Unlock});
        EXPECT_EQ(console.lines(), std::vector<std::string>{});
    }
}

TEST_F(SessionWatcherDbusTest, ASessionLogindDoesNotKnowIsSaidOnceAndNoSessionIsGuessed) {
    test::LoginStandIn standIn({QStringLiteral("--session"), QStringLiteral("c2")});
    ASSERT_TRUE(standIn.ready());
    qputenv("XDG_SESSION_ID", "c5");
    test::ConsoleCapture console;
    watch(systemBus(), sessionBus());
    _watcher->start();
    const std::string line =
        "Session locks cannot be seen from logind here (no session for XDG_SESSION_ID \"c5\": No "
        "session 'c5' known); sleep still is, and the screen savers tell locks";
    ASSERT_TRUE(test::spinUntil([&] { return console.count(line) > 0; }))
        << testing::PrintToString(console.lines());
    // Not the session of this process instead; sleep still comes.
    ASSERT_TRUE(standIn.send(QStringLiteral("lock c2")));
    ASSERT_TRUE(standIn.send(QStringLiteral("sleep true")));
    ASSERT_TRUE(eventsCome(1));
    EXPECT_EQ(events(), Events{SessionEvent::Sleep});
    EXPECT_EQ(console.lines(), std::vector<std::string>{line});
}

TEST_F(SessionWatcherDbusTest, WhatCannotBeSeenIsSaidOnceAndTheRestIsStillHeard) {
    struct Case {
        const char* name;
        bool systemBus;
        bool sessionBus;
        QStringList standIn;
        std::string line;  // its start: the reason is the bus library's
        const char* on;
        const char* off;
        Events expected;
    };
    const Case cases[] = {
        {"no system bus",
         false,
         true,
         {QStringLiteral("--no-logind")},
         "Sleep and session locks cannot be seen from logind here (no system bus: ",
         "gnome-saver true",
         "gnome-saver false",
         {SessionEvent::Lock, SessionEvent::Unlock}},
        {"no logind on the system bus",
         true,
         true,
         {QStringLiteral("--no-logind")},
         "Sleep and session locks cannot be seen from logind here (logind is not on the system "
         "bus: ",
         "fdo-saver true",
         "fdo-saver false",
         {SessionEvent::Lock, SessionEvent::Unlock}},
        {"no session bus",
         true,
         false,
         {QStringLiteral("--no-savers")},
         "Screen savers cannot be heard here (no session bus: ",
         "sleep true",
         "sleep false",
         {SessionEvent::Sleep, SessionEvent::Wake}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::LoginStandIn standIn(c.standIn);
        ASSERT_TRUE(standIn.ready());
        test::ConsoleCapture console;
        watch(c.systemBus ? systemBus() : kNoBus, c.sessionBus ? sessionBus() : kNoBus);
        _watcher->start();
        ASSERT_TRUE(test::spinUntil([&] { return console.containsLineStartingWith(c.line); }))
            << testing::PrintToString(console.lines());
        // Each change once: a second start listens no second time.
        ASSERT_TRUE(standIn.send(QString::fromLatin1(c.on)));
        ASSERT_TRUE(standIn.send(QString::fromLatin1(c.off)));
        ASSERT_TRUE(eventsCome(2));
        EXPECT_EQ(events(), c.expected);
        const auto lines = console.lines();
        ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
        EXPECT_EQ(lines.front().rfind(c.line, 0), 0u) << lines.front();
    }
}

TEST_F(SessionWatcherDbusTest, AScreenSaverThatStartsAfterTheWatcherIsHeard) {
    test::ConsoleCapture console;  // that logind is not there
    watch(systemBus(), sessionBus());
    test::LoginStandIn standIn({QStringLiteral("--no-logind")});
    ASSERT_TRUE(standIn.ready());
    ASSERT_TRUE(standIn.send(QStringLiteral("gnome-saver true")));
    ASSERT_TRUE(standIn.send(QStringLiteral("kde-saver false")));
    ASSERT_TRUE(eventsCome(2));
    EXPECT_EQ(events(), (Events{SessionEvent::Lock, SessionEvent::Unlock}));
}

TEST_F(SessionWatcherDbusTest, TheWatcherMadeForTheProcessListensOnItsBuses) {
    test::LoginStandIn standIn({});
    ASSERT_TRUE(standIn.ready());
    // The process's default connections follow DBUS_SYSTEM_BUS_ADDRESS and
    // DBUS_SESSION_BUS_ADDRESS, which name the test's buses.
    watch(makeSessionWatcher(_clock));
    ASSERT_NO_FATAL_FAILURE(
        waitUntilSessionHeard(standIn, QStringLiteral("locked-hint true"), SessionEvent::Lock));
    ASSERT_TRUE(standIn.send(QStringLiteral("sleep true")));
    ASSERT_TRUE(eventsCome(1));
    ASSERT_TRUE(standIn.send(QStringLiteral("gnome-saver true")));
    ASSERT_TRUE(eventsCome(2));
    EXPECT_EQ(events(), (Events{SessionEvent::Sleep, SessionEvent::Lock}));
}

}  // namespace
}  // namespace kestro::app::platform
