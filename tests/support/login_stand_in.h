#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>

#include "tests/support/event_loop.h"

namespace kestro::test {

// One process of login_stand_in.py (logind and the screen savers on the test's buses),
// driven a command a line.
class LoginStandIn {
public:
    explicit LoginStandIn(const QStringList& options) {
        // Its stderr goes straight to the test's stderr, so only stdout lines are read as answers.
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _process.start(
            QStringLiteral("/usr/bin/python3"),
            QStringList{QStringLiteral(KESTRO_SOURCE_DIR "/tests/support/login_stand_in.py")} +
                options);
    }
    ~LoginStandIn() {
        _process.closeWriteChannel();
        // Waits up to 5000 ms; a script still running after that is killed and then waited for
        // again.
        if (!_process.waitForFinished(5000)) {
            _process.kill();
            _process.waitForFinished();
        }
    }
    LoginStandIn(const LoginStandIn&) = delete;
    LoginStandIn& operator=(const LoginStandIn&) = delete;

    ::testing::AssertionResult ready() { return says(QStringLiteral("ready")); }
    // Sent once the bus has taken the signal.
    ::testing::AssertionResult send(const QString& command) {
        _process.write((command + QLatin1Char('\n')).toUtf8());
        return says(QStringLiteral("done ") + command);
    }

private:
    ::testing::AssertionResult says(const QString& expected) {
        // Stops waiting at a full line or when the process has ended; an ended process with no
        // line gives a failure that says it ended.
        test::spinUntil(
            [this] { return _process.canReadLine() || _process.state() == QProcess::NotRunning; });
        if (!_process.canReadLine()) {
            return ::testing::AssertionFailure()
                   << "the stand-in said nothing, waiting for \"" << expected.toStdString()
                   << "\" (" << (_process.state() == QProcess::NotRunning ? "ended" : "runs")
                   << ")";
        }
        // Reads exactly one line and trims the newline, so each call consumes one answer; a
        // mismatched line is consumed too.
        const QString line = QString::fromUtf8(_process.readLine()).trimmed();
        if (line != expected) {
            return ::testing::AssertionFailure() << "the stand-in said \"" << line.toStdString()
                                                 << "\", not \"" << expected.toStdString() << "\"";
        }
        return ::testing::AssertionSuccess();
    }

    QProcess _process;
};

}  // namespace kestro::test
