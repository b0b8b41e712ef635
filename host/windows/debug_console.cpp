#include "host/windows/debug_console.h"

#include <windows.h>

#include <io.h>
#include <cstdio>
#include <iostream>

#include "engine/windows/standard_streams.h"

namespace kestro::host {

void AttachDiagnosticsConsole() {
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) {
        OpenDebugConsole();
    }
}

void OpenDebugConsole() {
    if (!AllocConsole()) {
        return;
    }
    FILE* reopened = nullptr;
    // When a stream cannot be reopened, the descriptor behind standard output is tried in its
    // place, so that error output still reaches whatever standard output reaches.
    if (freopen_s(&reopened, "CONOUT$", "w", stdout) != 0) {
        _dup2(_fileno(stdout), 1);
    }
    if (freopen_s(&reopened, "CONOUT$", "w", stderr) != 0) {
        _dup2(_fileno(stdout), 2);
    }
    std::ios::sync_with_stdio(true);
    engine::ResyncOutputStreams();
}

}  // namespace kestro::host
