#include "app/platform/windows/instance_pipe.h"

// After windows.h, which they need.
#include <sddl.h>

#include <vector>

namespace kestro::app::platform {

namespace {

constexpr const char* kMadeByAnother = "another process made the pipe first";

std::string systemError(DWORD code) {
    return qt_error_string(static_cast<int>(code)).toStdString();
}

}  // namespace

QString userSidOfProcess(HANDLE process) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token)) {
        return {};
    }
    DWORD size = 0;
    (void)GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    QString sid;
    if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        LPWSTR text = nullptr;
        if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
            sid = QString::fromWCharArray(text);
            LocalFree(text);
        }
    }
    CloseHandle(token);
    return sid;
}

QString userSidOfProcess(DWORD processId) {
    // The least a process of another integrity level still lets others have.
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (process == nullptr) {
        return {};
    }
    const QString sid = userSidOfProcess(process);
    CloseHandle(process);
    return sid;
}

std::optional<DWORD> pipeServerProcessId(HANDLE pipe) {
    ULONG processId = 0;
    if (!GetNamedPipeServerProcessId(pipe, &processId)) {
        return std::nullopt;
    }
    return processId;
}

std::string listenForThisUserAlone(QLocalServer& server, const QString& name) {
    const QString sid = userSidOfProcess(GetCurrentProcess());
    if (sid.isEmpty()) {
        return "the user's SID cannot be read";
    }
    // Owned by this user and open to him alone, with every right: adding instances among
    // them, which the server's own need.
    const std::wstring sddl = QStringLiteral("O:%1D:P(A;;FA;;;%1)").arg(sid).toStdWString();
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
        return "cannot make the pipe's security descriptor: " + systemError(GetLastError());
    }
    SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
    const std::wstring path = (QStringLiteral("\\\\.\\pipe\\") + name).toStdWString();
    // As QLocalServer makes its instances, which must match the pipe's first; only the
    // first-instance flag differs, and it fails where the pipe exists already.
    HANDLE first = CreateNamedPipeW(
        path.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES, 0, 0, 3000,
        &security);
    const DWORD error = GetLastError();
    LocalFree(descriptor);
    if (first == INVALID_HANDLE_VALUE) {
        if (error == ERROR_ACCESS_DENIED) {
            return kMadeByAnother;
        }
        return systemError(error);
    }
    // Not every implementation of the system keeps to the flag (Wine makes the instance
    // all the same): one instance more than this one was somebody else's. Nobody but this
    // user can add one to a pipe of his.
    DWORD instances = 0;
    if (!GetNamedPipeHandleStateW(first, nullptr, &instances, nullptr, nullptr, nullptr, 0)) {
        const std::string why = "cannot count the pipe's instances: " + systemError(GetLastError());
        CloseHandle(first);
        return why;
    }
    if (instances != 1) {
        CloseHandle(first);
        return kMadeByAnother;
    }
    const bool listening = server.listen(name);
    // The server's instances hold the pipe now. This one is never answered: a start that
    // reached it meanwhile finds it closed and tries again.
    CloseHandle(first);
    if (!listening) {
        return server.errorString().toStdString();
    }
    return {};
}

std::string whyPipeServerIsForeign(QLocalSocket& socket) {
    const std::string pipe = "the instance pipe " + socket.serverName().toStdString();
    const std::optional<DWORD> server =
        pipeServerProcessId(reinterpret_cast<HANDLE>(socket.socketDescriptor()));
    const QString theirs = server ? userSidOfProcess(*server) : QString();
    if (theirs.isEmpty()) {
        return "the user of the process holding " + pipe + " cannot be read";
    }
    if (theirs != userSidOfProcess(GetCurrentProcess())) {
        return pipe + " is held by a process of another user";
    }
    return {};
}

}  // namespace kestro::app::platform
