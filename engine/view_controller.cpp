/*
 * Runs an engine in a Qt widget it makes itself. The constructor builds the view, then the engine,
 * and drops both if the engine fails to run; later calls check for the engine first.
 */
#include "engine/view_controller.h"

#include <QWidget>
#include <iostream>

namespace kestro::engine {

ViewController::ViewController(int width, int height, const EngineProject& project)
    : _view(std::make_unique<QWidget>()) {
    _view->resize(width, height);
    // The engine is built on the view, so the view is made first.
    _engine = std::make_unique<Engine>(project, *_view);
    if (!_engine->run()) {
        _engine.reset();
        _view.reset();
        std::cerr << "Failed to create view controller." << std::endl;
    }
}

ViewController::~ViewController() {
    // The engine goes before the view it was built on.
    _engine.reset();
    _view.reset();
}

void ViewController::forceRedraw() {
    if (_engine) {
        _engine->scheduleFrame();
    }
}

PluginRegistrar* ViewController::registrarForPlugin(const std::string& pluginName) {
    if (!_engine) {
        std::cerr << "Cannot get plugin registrar on an engine that isn't running; call Run "
                     "first."
                  << std::endl;
        return nullptr;
    }
    return _engine->registrarForPlugin(pluginName);
}

}  // namespace kestro::engine
