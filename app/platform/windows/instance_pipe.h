#pragma once

#include <windows.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QString>
#include <optional>
#include <string>

namespace kestro::app::platform {

// The one-instance pipe of a Windows user. Pipe names are one namespace for the whole
// machine, and a pipe belongs to whoever made its first instance: that instance's security
// decides who may connect and who may add instances. QLocalServer makes every instance as
// a later one would, so it joins a pipe that somebody else made first, and a client cannot
// tell from the name whose server it reached.

// The SID, as text ("S-1-5-21-…"), of the user a process runs as; empty when its token
// cannot be read.
QString userSidOfProcess(HANDLE process);
QString userSidOfProcess(DWORD processId);

// The process that made the server end of a connected pipe; none when the system does not
// say.
std::optional<DWORD> pipeServerProcessId(HANDLE pipe);

// Makes the pipe `name` this user's alone (its first instance, open to him only), lets the
// server listen there, and gives up that instance: from then on the server's own instances
// keep the pipe. Says why not when the pipe exists already or the server cannot listen;
// empty once it listens.
std::string listenForThisUserAlone(QLocalServer& server, const QString& name);

// Why the server at the other end of the connected `socket` is not this user's: it runs as
// another user, or its user cannot be read. Empty when it is his.
std::string whyPipeServerIsForeign(QLocalSocket& socket);

}  // namespace kestro::app::platform
