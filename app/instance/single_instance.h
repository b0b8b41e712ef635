#pragma once

#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QString>
#include <functional>
#include <string>

namespace kestro::app::instance {

// Names the address and the lock of one user's tracker.
inline constexpr const char* kProgramName = "kestro_time_tracker";

// Where one user's running tracker can be reached, and the lock file that decides which of
// several starts becomes it.
struct InstanceAddress {
    // For QLocalServer: a socket's full path on Linux, a pipe's name on Windows.
    QString serverName;
    QString lockFile;
    // Why no address could be made; then the two names are empty.
    std::string problem;
    // What a later start does before it asks the running one to come to the front, where
    // the system wants something done first; may be empty.
    std::function<void()> beforeAsking;
    // Where a server name is one for the whole machine, QLocalServer::listen would join
    // whatever somebody else made there first: this listens for this user alone, and says
    // why not when it cannot (empty once it listens). May be empty: the server then
    // listens by itself.
    std::function<std::string(QLocalServer&, const QString& serverName)> listen;
    // Why the server a start has reached is not to be believed (it runs as another user),
    // empty when it is. May be empty where only this user can listen at the address.
    std::function<std::string(QLocalSocket&)> whyServerIsForeign;
};

// What a start found when it tried to become the one running instance.
struct Claim {
    enum class Outcome {
        // This start is the one instance; it listens for later starts.
        Claimed,
        // Another instance runs and came to the front when asked.
        BroughtToFront,
        // Another instance holds the claim but did not answer in time.
        AnotherDidNotAnswer,
        // Whether another instance runs cannot be known here; this start runs unguarded.
        Unguarded,
    };
    Outcome outcome = Outcome::Unguarded;
    // For Unguarded: why.
    std::string reason;

    // Another instance runs: this start must end before it does anything.
    bool endsThisStart() const;
    // The one console line about it; empty for Claimed.
    std::string consoleLine() const;
};

// The one tracker per user: the first start claims the address (the lock file, then the
// local server), a later start finds it there and asks it to come to the front. The lock,
// not the socket, decides a race between starts, and a crashed instance's leftovers (its
// socket file, its lock file) are taken over, since the system releases a dead process's
// lock. A start that holds the lock keeps it for its whole run, also when it could not
// listen, so that a later start ends instead of running unguarded beside it. Only this
// user can connect to the server, and a server the address does not believe is never
// asked anything. Works on the calling thread; the waits of a claim are bounded, and a
// running instance answers from its event loop.
class SingleInstance {
public:
    explicit SingleInstance(InstanceAddress address);
    ~SingleInstance();

    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Tries once; a later start's request to come to the front reaches `onRaise` only
    // after Claimed.
    Claim claim();
    bool isClaimed() const { return _server.isListening(); }

    // Runs for every later start that asks this instance to come to the front.
    void setRaiseHandler(std::function<void()> onRaise) { _onRaise = std::move(onRaise); }

    // The request a later start sends and the answer it waits for, one line each.
    static constexpr const char* kRaiseRequest = "raise\n";
    static constexpr const char* kRaisedAnswer = "raised\n";

private:
    enum class Answer { Nobody, Raised, Silent, Foreign };
    // For Foreign, `why` says why the server was not believed.
    Answer askRunningInstance(std::string& why);
    // Why the server does not listen; empty once it does.
    std::string listen();
    void accept();

    InstanceAddress _address;
    // Outlives the server, whose connections call it.
    std::function<void()> _onRaise;
    QLockFile _lock;
    // Why this start runs unguarded although it holds the lock.
    std::string _unguardedReason;
    // After the lock: it goes first, so that its socket is removed while the lock still
    // keeps a new start from listening at the same place.
    QLocalServer _server;
};

}  // namespace kestro::app::instance
