#pragma once

#include <memory>

#include "engine/engine.h"
#include "engine/engine_project.h"
#include "kestro/kestro_engine_export.h"

class QWidget;

namespace kestro::engine {

// Owns the engine and the view it draws into; destroying the controller shuts the
// engine down. When the engine cannot start, engine() and view() are null and standard
// error says "Failed to create view controller.". Plugins find their registrars through
// it.
class KESTRO_ENGINE_API ViewController : public PluginRegistry {
public:
    ViewController(int width, int height, const EngineProject& project);
    ~ViewController();

    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    Engine* engine() { return _engine.get(); }
    QWidget* view() { return _view.get(); }

    void forceRedraw();

    // The registrar of a plugin; null, with a message on standard error, without an engine.
    PluginRegistrar* registrarForPlugin(const std::string& pluginName) override;

private:
    std::unique_ptr<QWidget> _view;
    std::unique_ptr<Engine> _engine;  // after the view: it goes first
};

}  // namespace kestro::engine
