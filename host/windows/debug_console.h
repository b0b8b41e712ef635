#pragma once

namespace kestro::host {

// Gives the diagnostics somewhere to go: the console of the prompt that started the
// program, or a new one when a debugger started it from the desktop; otherwise the
// standard streams stay as the process got them.
void AttachDiagnosticsConsole();

// Opens a console for the process and binds standard output and standard error to it.
void OpenDebugConsole();

}  // namespace kestro::host
