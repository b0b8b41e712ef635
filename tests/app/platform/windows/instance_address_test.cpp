// Where the one tracker of a Windows user is reached, and what makes it his: a pipe of his
// own in this session, open to him alone, which a start cannot share with a pipe somebody
// else made first, and a server that a start believes only when it runs as him. Over real
// pipes between real processes on Wine, where every process runs as the one user.
#include "app/platform/instance.h"

#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include <QLockFile>
#include <QTemporaryDir>
#include <QUuid>
#include <memory>
#include <optional>
#include <string>

#include "app/platform/windows/instance_pipe.h"
#include "tests/app/instance/holder.h"

namespace kestro::app::platform {
namespace {

using instance::addressAt;
using instance::Claim;
using instance::Holder;
using instance::InstanceAddress;
using instance::SingleInstance;

QString UniquePipeName() {
    // Pipe names are one namespace for the machine: one of the test's own.
    return QStringLiteral("kestro-instance-address-test-") +
           QUuid::createUuid().toString(QUuid::WithoutBraces);
}

HANDLE PipeOf(QLocalSocket& socket) {
    return reinterpret_cast<HANDLE>(socket.socketDescriptor());
}

QString SidText(PSID sid) {
    LPWSTR text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text)) {
        return {};
    }
    const QString converted = QString::fromWCharArray(text);
    LocalFree(text);
    return converted;
}

// pipe_squatter, built beside the test: another process that made the pipe first.
class Squatter {
public:
    Squatter(const QString& name, const QString& mode) {
        QObject::connect(&_process, &QProcess::readyReadStandardOutput,
                         [this] { _output += _process.readAllStandardOutput(); });
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _process.start(
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("pipe_squatter")),
            {name, mode});
    }
    ~Squatter() {
        _process.kill();
        _process.waitForFinished(5000);
    }

    QStringList lines() const {
        return QString::fromUtf8(_output)
            .remove(QLatin1Char('\r'))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    bool waitUntilReady() {
        return test::spinUntil([&] { return lines().contains(QStringLiteral("ready")); });
    }
    DWORD processId() const { return static_cast<DWORD>(_process.processId()); }

private:
    QProcess _process;
    QByteArray _output;
};

// Another start finds the lock taken (the lock file's own check, from this process).
bool LockHeld(const QString& lockFile) {
    QLockFile later(lockFile);
    return !later.tryLock(0) && later.error() == QLockFile::LockFailedError;
}

TEST(InstanceAddress, NamesTheUserAndTheSessionAndChecksThePipe) {
    const InstanceAddress at = instanceAddressForCurrentUser();
    EXPECT_EQ(at.problem, "");
    EXPECT_TRUE(at.serverName.startsWith(QStringLiteral("kestro_time_tracker-S-1-")))
        << at.serverName.toStdString();
    EXPECT_TRUE(at.lockFile.endsWith(at.serverName + QStringLiteral(".lock")));
    // The running tracker may take the foreground only when a later start lets it.
    EXPECT_TRUE(at.beforeAsking);
    EXPECT_TRUE(at.listen);
    EXPECT_TRUE(at.whyServerIsForeign);
}

TEST(InstancePipe, IsThisUsersAloneAndTheServerListensOnInstancesOfItsOwn) {
    const QString name = UniquePipeName();
    QLocalServer server;
    // As the one-instance claim sets it.
    server.setSocketOptions(QLocalServer::UserAccessOption);
    ASSERT_EQ(listenForThisUserAlone(server, name), "");
    EXPECT_TRUE(server.isListening());

    // What anybody who connects meets: the pipe's owner and its one entry.
    const std::wstring path = (QStringLiteral("\\\\.\\pipe\\") + name).toStdWString();
    HANDLE client = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(client, INVALID_HANDLE_VALUE) << GetLastError();
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(GetSecurityInfo(client, SE_KERNEL_OBJECT,
                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                              nullptr, &dacl, nullptr, &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    const QString user = userSidOfProcess(GetCurrentProcess());
    EXPECT_EQ(SidText(owner), user);
    ASSERT_NE(dacl, nullptr) << "no DACL lets everybody in";
    ASSERT_EQ(dacl->AceCount, 1);
    void* entry = nullptr;
    ASSERT_TRUE(GetAce(dacl, 0, &entry));
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
    EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    EXPECT_EQ(SidText(const_cast<DWORD*>(&allowed->SidStart)), user);
    // Adding instances among the rights: the server needs it for every connection.
    EXPECT_EQ(allowed->Mask & FILE_ALL_ACCESS, static_cast<DWORD>(FILE_ALL_ACCESS));
    LocalFree(descriptor);

    // The instance the pipe was made with is gone: this connection and the later ones
    // reach the server's own.
    EXPECT_TRUE(test::spinUntil([&] { return server.hasPendingConnections(); }));
    CloseHandle(client);
    QLocalSocket later[2];
    for (QLocalSocket& socket : later) {
        socket.connectToServer(name);
        EXPECT_TRUE(socket.waitForConnected(1000));
    }
    int accepted = 0;
    EXPECT_TRUE(test::spinUntil([&] {
        while (QLocalSocket* socket = server.nextPendingConnection()) {
            socket->deleteLater();
            ++accepted;
        }
        return accepted == 3;
    })) << accepted;
}

TEST(InstancePipe, APipeAnotherProcessMadeFirstIsNotJoined) {
    const QString name = UniquePipeName();
    Squatter squatter(name, QStringLiteral("busy"));
    ASSERT_TRUE(squatter.waitUntilReady());
    {
        // Left to itself, QLocalServer joins that pipe and listens beside its maker.
        QLocalServer plain;
        plain.setSocketOptions(QLocalServer::UserAccessOption);
        EXPECT_TRUE(plain.listen(name)) << plain.errorString().toStdString();
    }
    QLocalServer server;
    server.setSocketOptions(QLocalServer::UserAccessOption);
    EXPECT_EQ(listenForThisUserAlone(server, name), "another process made the pipe first");
    EXPECT_FALSE(server.isListening());
}

TEST(InstancePipe, AStartWhereAnotherMadeThePipeRunsUnguardedAndKeepsTheLock) {
    QTemporaryDir folder;
    const QString name = UniquePipeName();
    Squatter squatter(name, QStringLiteral("busy"));
    ASSERT_TRUE(squatter.waitUntilReady());
    const InstanceAddress at = addressAt(name, folder.filePath(QStringLiteral("tracker.lock")));

    // Nobody can connect to a busy pipe: the start waits for it once, then tries the lock.
    SingleInstance start(at);
    const Claim claim = start.claim();
    EXPECT_EQ(claim.outcome, Claim::Outcome::Unguarded);
    EXPECT_FALSE(claim.endsThisStart());
    EXPECT_EQ(claim.consoleLine(),
              "Cannot make sure that only one Kestro Time Tracker runs for this user (cannot "
              "listen at " +
                  name.toStdString() + ": another process made the pipe first); starting anyway.");
    EXPECT_FALSE(start.isClaimed());
    EXPECT_TRUE(LockHeld(at.lockFile)) << "a later start would run unguarded too";
}

TEST(InstancePipe, AServerOfThisUserIsBelievedByTheUserOfItsProcess) {
    QTemporaryDir folder;
    const InstanceAddress at =
        addressAt(UniquePipeName(), folder.filePath(QStringLiteral("tracker.lock")));
    Holder running(at);
    ASSERT_TRUE(running.waitForLines(1));
    ASSERT_EQ(running.firstLine(), QStringLiteral("claimed"));

    QLocalSocket socket;
    socket.connectToServer(at.serverName);
    ASSERT_TRUE(socket.waitForConnected(1000));
    const std::optional<DWORD> server = pipeServerProcessId(PipeOf(socket));
    ASSERT_EQ(server, std::optional<DWORD>(static_cast<DWORD>(running.processId())));
    const QString user = userSidOfProcess(GetCurrentProcess());
    EXPECT_TRUE(user.startsWith(QStringLiteral("S-1-"))) << user.toStdString();
    EXPECT_EQ(userSidOfProcess(*server), user);
    EXPECT_EQ(whyPipeServerIsForeign(socket), "");
}

TEST(InstancePipe, AServerWhoseUserCannotBeReadIsNotBelieved) {
    // No connection, so no server's process to ask.
    QLocalSocket socket;
    socket.setServerName(UniquePipeName());
    EXPECT_EQ(pipeServerProcessId(PipeOf(socket)), std::nullopt);
    EXPECT_EQ(whyPipeServerIsForeign(socket), "the user of the process holding the instance pipe " +
                                                  socket.serverName().toStdString() +
                                                  " cannot be read");
    // A process nobody may open.
    EXPECT_EQ(userSidOfProcess(DWORD{0}), QString());
}

// A server of another user cannot be made here: every process under Wine runs as the one
// user. So the check of this start takes the squatter's process, named by the pipe, for
// another user's, as the system's check takes a process whose user differs from this one.
TEST(InstancePipe, AServerTheCheckRejectsIsToldNothingAndTheStartRunsUnguarded) {
    QTemporaryDir folder;
    const QString name = UniquePipeName();
    Squatter impostor(name, QStringLiteral("answer"));
    ASSERT_TRUE(impostor.waitUntilReady());
    const DWORD impostorId = impostor.processId();
    InstanceAddress at = addressAt(name, folder.filePath(QStringLiteral("tracker.lock")));
    at.whyServerIsForeign = [&](QLocalSocket& socket) -> std::string {
        if (pipeServerProcessId(PipeOf(socket)) == impostorId) {
            return "the instance pipe " + name.toStdString() +
                   " is held by a process of another user";
        }
        return whyPipeServerIsForeign(socket);
    };
    bool foregroundAllowed = false;
    at.beforeAsking = [&] { foregroundAllowed = true; };

    SingleInstance start(at);
    const Claim claim = start.claim();
    EXPECT_EQ(claim.outcome, Claim::Outcome::Unguarded);
    EXPECT_EQ(claim.consoleLine(),
              "Cannot make sure that only one Kestro Time Tracker runs for this user (the "
              "instance pipe " +
                  name.toStdString() + " is held by a process of another user); starting anyway.");
    EXPECT_FALSE(foregroundAllowed);
    EXPECT_TRUE(LockHeld(at.lockFile));

    // Believed as what it is here, a process of this user, it is asked and ends a start:
    // the check alone kept the request from it.
    SingleInstance believing(addressAt(name, folder.filePath(QStringLiteral("other.lock"))));
    EXPECT_EQ(believing.claim().outcome, Claim::Outcome::BroughtToFront);
    EXPECT_TRUE(test::spinUntil([&] { return impostor.lines().size() >= 2; }));
    EXPECT_EQ(impostor.lines(),
              (QStringList{QStringLiteral("ready"), QStringLiteral("asked raise")}));
}

}  // namespace
}  // namespace kestro::app::platform
