/*
 * Wraps one EmbeddedViewController obtained from an EngineEmbedding: createEngine makes the
 * engine, and createViewController takes it over and starts it in a view. Each accessor forwards
 * to that controller, and yields null or does nothing when there is none.
 */
#include "engine/windows/windows_view_controller.h"

#include <iostream>

namespace kestro::engine {

WindowsViewController::WindowsViewController(int width, int height, const EngineProject& project,
                                             EngineEmbedding& embedding) {
    // A null engine skips createViewController and leaves _controller empty, so the one message
    // below reports a failure at either step.
    if (std::unique_ptr<EmbeddedEngine> engine = embedding.createEngine(project)) {
        _controller = embedding.createViewController(width, height, std::move(engine));
    }
    if (!_controller) {
        std::cerr << "Failed to create view controller." << std::endl;
    }
}

EmbeddedEngine* WindowsViewController::engine() {
    return _controller ? &_controller->engine() : nullptr;
}

HWND WindowsViewController::view() {
    return _controller ? _controller->viewWindow() : nullptr;
}

void WindowsViewController::forceRedraw() {
    if (_controller) {
        _controller->forceRedraw();
    }
}

PluginRegistrar* WindowsViewController::registrarForPlugin(const std::string& pluginName) {
    if (!_controller) {
        std::cerr << "Cannot get plugin registrar on an engine that isn't running; call Run "
                     "first."
                  << std::endl;
        return nullptr;
    }
    return _controller->engine().registrarForPlugin(pluginName);
}

}  // namespace kestro::engine
