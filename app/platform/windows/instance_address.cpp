#include "app/platform/instance.h"

#include <QDir>

#include "app/platform/windows/instance_pipe.h"

namespace kestro::app::platform {

instance::InstanceAddress instanceAddressForCurrentUser() {
    instance::InstanceAddress address;
    // Pipe names are one namespace for the whole machine: the user and the session make
    // the name this user's in this session.
    const QString sid = userSidOfProcess(GetCurrentProcess());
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
    // The name alone keeps nobody else from making the pipe first, or from answering there.
    address.listen = listenForThisUserAlone;
    address.whyServerIsForeign = whyPipeServerIsForeign;
    // Windows gives the foreground only to a program the foreground program lets have it;
    // a later start is the program the user has just started.
    address.beforeAsking = [] { AllowSetForegroundWindow(ASFW_ANY); };
    return address;
}

}  // namespace kestro::app::platform
