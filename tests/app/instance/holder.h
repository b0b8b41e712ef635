#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStringList>

#include "app/instance/single_instance.h"
#include "app/platform/instance.h"
#include "tests/support/event_loop.h"

namespace kestro::app::instance {

// single_instance_holder, built beside the tests, at an address, with what it has said so
// far.
class Holder {
public:
    explicit Holder(const InstanceAddress& address, const QString& mode = {}) {
        QStringList arguments{address.serverName, address.lockFile};
        if (!mode.isEmpty()) {
            arguments << mode;
        }
        QObject::connect(&_process, &QProcess::readyReadStandardOutput,
                         [this] { _output += _process.readAllStandardOutput(); });
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _process.start(QDir(QCoreApplication::applicationDirPath())
                           .filePath(QStringLiteral("single_instance_holder")),
                       arguments);
    }
    ~Holder() {
        _process.kill();
        _process.waitForFinished(5000);
    }

    QStringList lines() const {
        // Windows ends the lines with CR LF.
        return QString::fromUtf8(_output)
            .remove(QLatin1Char('\r'))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Runs this process's event loop meanwhile, so that its own instance can answer.
    bool waitForLines(int count, int milliseconds = 10000) {
        return test::spinUntil([&] { return lines().size() >= count; }, milliseconds);
    }
    QString firstLine() const { return lines().value(0); }
    bool waitForExit(int milliseconds = 10000) {
        return test::spinUntil([&] { return _process.state() == QProcess::NotRunning; },
                               milliseconds);
    }
    int exitCode() const { return _process.exitCode(); }
    qint64 processId() const { return _process.processId(); }
    // What a crash leaves: no destructor, no clean-up.
    void killHard() {
        _process.kill();
        _process.waitForFinished(5000);
    }

private:
    QProcess _process;
    QByteArray _output;
};

// An address at names of the caller's own, so that the user's running tracker is never
// met, with what this system does at the user's own address.
inline InstanceAddress addressAt(const QString& serverName, const QString& lockFile) {
    InstanceAddress at = platform::instanceAddressForCurrentUser();
    at.serverName = serverName;
    at.lockFile = lockFile;
    return at;
}

}  // namespace kestro::app::instance
