// The program kestro_time_tracker.exe: one window running the application library in the
// engine, until the window is closed.
#include <objbase.h>
#include <windows.h>

#include <memory>

#include "engine/engine_project.h"
#include "engine/windows/qt_engine_embedding.h"
#include "host/common/window_start.h"
#include "host/windows/debug_console.h"
#include "host/windows/engine_arguments.h"
#include "host/windows/host_window.h"
#include "host/windows/message_loop.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    using namespace kestro;
    host::AttachDiagnosticsConsole();
    // Nothing in the process initialises COM before this, so it cannot meet another apartment;
    // Qt's clipboard and drag and drop need this single-threaded one.
    (void)CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    // The engine's runtime for the process: made before the window, dropped after it.
    const std::unique_ptr<engine::EngineEmbedding> embedding = engine::CreateQtEngineEmbedding();

    auto project = engine::EngineProject::fromDataFolder(QStringLiteral("data"));
    project.entryPointArguments = host::EngineArgumentsFromCommandLine();

    auto window = std::make_unique<host::HostWindow>(project, *embedding);
    if (!window->OpenWindow(QString::fromUtf8(host::kWindowTitle).toStdWString(),
                            host::kWindowStart)) {
        window.reset();
        return 1;
    }
    window->SetQuitWhenClosed(true);

    host::RunMessageLoop();

    CoUninitialize();
    window.reset();
    return 0;
}
