#include "app/instance/single_instance.h"

#include <QLocalSocket>

namespace kestro::app::instance {

namespace {

// A later start tries this often to reach the running instance or to take the lock over;
// the attempts end within seconds even when a lock holder never listens.
constexpr int kAttempts = 20;
constexpr int kLockWaitMs = 100;
constexpr int kConnectMs = 1000;
// Only a running instance that is stuck takes longer than this to answer.
constexpr int kAnswerMs = 5000;
// Longer than any request: what goes beyond is not one.
constexpr qint64 kLongestRequest = 64;

std::string describeLockError(QLockFile::LockError error) {
    switch (error) {
        case QLockFile::NoError:
            return "no error";
        case QLockFile::LockFailedError:
            return "held by another process";
        case QLockFile::PermissionError:
            return "no permission to create it";
        case QLockFile::UnknownError:
            break;
    }
    return "unknown error";
}

}  // namespace

bool Claim::endsThisStart() const {
    return outcome == Outcome::BroughtToFront || outcome == Outcome::AnotherDidNotAnswer;
}

std::string Claim::consoleLine() const {
    switch (outcome) {
        case Outcome::Claimed:
            return {};
        case Outcome::BroughtToFront:
            return "Another Kestro Time Tracker is already running for this user; it was brought "
                   "to the front.";
        case Outcome::AnotherDidNotAnswer:
            return "Another Kestro Time Tracker is already running for this user but did not "
                   "answer; this start ends.";
        case Outcome::Unguarded:
            break;
    }
    return "Cannot make sure that only one Kestro Time Tracker runs for this user (" + reason +
           "); starting anyway.";
}

SingleInstance::SingleInstance(InstanceAddress address)
    : _address(std::move(address)), _lock(_address.lockFile) {
    // Another user could otherwise ask this user's tracker to do things.
    _server.setSocketOptions(QLocalServer::UserAccessOption);
    QObject::connect(&_server, &QLocalServer::newConnection, &_server, [this] { accept(); });
}

SingleInstance::~SingleInstance() = default;

Claim SingleInstance::claim() {
    using Outcome = Claim::Outcome;
    if (_server.isListening()) {
        return {Outcome::Claimed, {}};
    }
    if (_lock.isLocked()) {
        return {Outcome::Unguarded, _unguardedReason};
    }
    if (!_address.problem.empty()) {
        return {Outcome::Unguarded, _address.problem};
    }
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // Why a server found at the address was not believed: once this start holds the
        // lock, that server is why it cannot listen there.
        std::string foreign;
        switch (askRunningInstance(foreign)) {
            case Answer::Raised:
                return {Outcome::BroughtToFront, {}};
            case Answer::Silent:
                return {Outcome::AnotherDidNotAnswer, {}};
            case Answer::Nobody:
            case Answer::Foreign:
                break;
        }
        // Of several starts that found nobody, the one that gets the lock listens. Qt takes
        // over a lock whose process has ended, and only from such a process.
        if (_lock.tryLock(kLockWaitMs)) {
            // Nobody listened, and a live instance would hold the lock: whatever is at the
            // address was left by one that ended without cleaning up.
            QLocalServer::removeServer(_address.serverName);
            const std::string why = listen();
            if (why.empty()) {
                return {Outcome::Claimed, {}};
            }
            // The lock stays held until this start ends: a later one finds it taken and
            // ends, rather than run unguarded beside this one.
            _unguardedReason = foreign.empty() ? "cannot listen at " +
                                                     _address.serverName.toStdString() + ": " + why
                                               : foreign;
            return {Outcome::Unguarded, _unguardedReason};
        }
        if (_lock.error() != QLockFile::LockFailedError) {
            return {Outcome::Unguarded, "cannot lock " + _address.lockFile.toStdString() + ": " +
                                            describeLockError(_lock.error())};
        }
        // Another start holds the lock: it listens already, is just about to, or runs
        // unguarded.
    }
    return {Outcome::AnotherDidNotAnswer, {}};
}

std::string SingleInstance::listen() {
    if (_address.listen) {
        return _address.listen(_server, _address.serverName);
    }
    if (_server.listen(_address.serverName)) {
        return {};
    }
    return _server.errorString().toStdString();
}

SingleInstance::Answer SingleInstance::askRunningInstance(std::string& why) {
    QLocalSocket socket;
    socket.connectToServer(_address.serverName);
    if (!socket.waitForConnected(kConnectMs)) {
        return Answer::Nobody;
    }
    // Before anything is said or allowed: a stranger is told nothing and given no
    // foreground.
    if (_address.whyServerIsForeign) {
        why = _address.whyServerIsForeign(socket);
        if (!why.empty()) {
            return Answer::Foreign;
        }
    }
    if (_address.beforeAsking) {
        _address.beforeAsking();
    }
    socket.write(kRaiseRequest);
    while (!socket.canReadLine() && socket.bytesAvailable() < kLongestRequest &&
           socket.waitForReadyRead(kAnswerMs)) {
    }
    if (socket.canReadLine()) {
        return socket.readLine(kLongestRequest) == kRaisedAnswer ? Answer::Raised : Answer::Silent;
    }
    // Closed without an answer: the instance was ending. Once it has ended, its lock is free.
    if (socket.state() == QLocalSocket::UnconnectedState) {
        return Answer::Nobody;
    }
    return Answer::Silent;
}

void SingleInstance::accept() {
    while (QLocalSocket* socket = _server.nextPendingConnection()) {
        // The server owns the socket until it goes; a finished one goes at once.
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        const auto answer = [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() >= kLongestRequest) {
                    socket->abort();
                }
                return;
            }
            if (socket->readLine(kLongestRequest) == kRaiseRequest) {
                if (_onRaise) {
                    _onRaise();
                }
                socket->write(kRaisedAnswer);
                // Out now, should the event loop end right after this.
                socket->flush();
            }
            socket->disconnectFromServer();
        };
        QObject::connect(socket, &QLocalSocket::readyRead, socket, answer);
        if (socket->bytesAvailable() > 0) {
            answer();
        }
    }
}

}  // namespace kestro::app::instance
