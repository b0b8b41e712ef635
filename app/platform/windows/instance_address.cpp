#include "app/platform/instance.h"

#include <QDir>

#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include <vector>

namespace kestro::app::platform {

namespace {

// The user's SID as text ("S-1-5-21-…"); empty when the process's token cannot say.
QString currentUserSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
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

}  // namespace

instance::InstanceAddress instanceAddressForCurrentUser() {
    instance::InstanceAddress address;
    // Pipe names are one namespace for the whole machine: the user and the session make
    // the name this user's in this session.
    const QString sid = currentUserSid();
    DWORD session = 0;
    if (sid.isEmpty() || !ProcessIdToSessionId(GetCurrentProcessId(), &session)) {
        address.problem = "the user's SID or session cannot be read";
        return address;
    }
    const QString name =
        QStringLiteral("%1-%2-%3")
            .arg(QLatin1String(instance::kProgramName), sid, QString::number(session));
    address.serverName = name;
    address.lockFile = QDir(QDir::tempPath()).filePath(name + QStringLiteral(".lock"));
    // Windows gives the foreground only to a program the foreground program lets have it;
    // a later start is the program the user has just started.
    address.beforeAsking = [] { AllowSetForegroundWindow(ASFW_ANY); };
    return address;
}

}  // namespace kestro::app::platform
