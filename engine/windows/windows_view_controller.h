#pragma once

#include <windows.h>

#include <memory>

#include "engine/engine_project.h"
#include "engine/windows/engine_embedding.h"

namespace kestro::engine {

// The host's side of an embedded engine: makes the engine from the project and has the
// embedding start it in a view. When that fails, engine() and view() are null and
// standard error says "Failed to create view controller.". Plugins find their registrars
// through it.
class WindowsViewController : public PluginRegistry {
public:
    WindowsViewController(int width, int height, const EngineProject& project,
                          EngineEmbedding& embedding);

    WindowsViewController(const WindowsViewController&) = delete;
    WindowsViewController& operator=(const WindowsViewController&) = delete;

    EmbeddedEngine* engine();
    // The view's native window.
    HWND view();
    void forceRedraw();

    // The registrar of a plugin; null, with a message on standard error, without an engine.
    PluginRegistrar* registrarForPlugin(const std::string& pluginName) override;

private:
    std::unique_ptr<EmbeddedViewController> _controller;
};

}  // namespace kestro::engine
