#include "app/booking/outbox_lock.h"

#include <QDir>
#include <QFileInfo>

namespace kestro::app::booking {

OutboxLock::OutboxLock(const QString& outboxPath)
    : _lock(outboxPath.isEmpty()
                ? QString()
                : QFileInfo(outboxPath).dir().filePath(QStringLiteral("outbox.lock"))),
      _path(_lock.fileName()) {}

OutboxLock::State OutboxLock::take() {
    if (_lock.isLocked()) {
        return State::Held;
    }
    if (_path.isEmpty()) {
        _problem = "no application data folder is known";
        return State::Unusable;
    }
    // The folder may not be there yet on the first run.
    QDir().mkpath(QFileInfo(_path).absolutePath());
    // Qt takes over the lock of a process that has ended, on this machine by its process,
    // on another one sharing the folder once the lock is old and nobody holds it.
    if (_lock.tryLock(0)) {
        return State::Held;
    }
    if (_lock.error() != QLockFile::LockFailedError) {
        _problem = "cannot lock " + _path.toStdString() +
                   (_lock.error() == QLockFile::PermissionError ? ": no permission"
                                                                : ": an unknown error");
        return State::Unusable;
    }
    qint64 pid = 0;
    QString host;
    QString program;
    if (_lock.getLockInfo(&pid, &host, &program)) {
        _holder = Holder{pid, host.toStdString()};
        _problem = "process " + std::to_string(pid) +
                   (host.isEmpty() ? std::string() : " on " + host.toStdString()) +
                   ", which holds " + _path.toStdString();
    } else {
        _problem = "the one that holds " + _path.toStdString();
    }
    return State::TakenBy;
}

}  // namespace kestro::app::booking
