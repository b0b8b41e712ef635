// The program kestro_time_tracker: one window running the application library in the
// engine, until the window is closed.
#include <QCoreApplication>
#include <memory>

#include "engine/engine_project.h"
#include "engine/runtime.h"
#include "host/common/window_start.h"
#include "host/linux/engine_arguments.h"
#include "host/linux/host_window.h"
#include "host/linux/termination_signals.h"

int main(int argc, char** argv) {
    // Taken before the application object strips the options it knows.
    auto project = kestro::engine::EngineProject::fromDataFolder(QStringLiteral("data"));
    project.entryPointArguments = kestro::host::EngineArgumentsFromCommandLine(argc, argv);

    kestro::engine::Runtime runtime(argc, argv);
    auto window = std::make_unique<kestro::host::HostWindow>(project);
    using kestro::host::kWindowStart;
    if (!window->OpenWindow(QString::fromUtf8(kestro::host::kWindowTitle),
                            QPoint(kWindowStart.x, kWindowStart.y),
                            QSize(kWindowStart.width, kWindowStart.height))) {
        return 1;
    }
    window->SetQuitWhenClosed(true);
    // Asked to end, it ends as when its window is closed: the window goes after the loop.
    const kestro::host::TerminationSignals termination([] { QCoreApplication::quit(); });
    runtime.exec();
    window.reset();
    return 0;
}
