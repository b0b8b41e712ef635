#pragma once

#include <QLibrary>
#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "base/qt_clock.h"
#include "channels/channel_registry.h"
#include "engine/engine_project.h"
#include "engine/plugin_registrar.h"
#include "kestro/kestro_engine_export.h"

class QWidget;

namespace kestro::engine {

class Engine;

// The signature of an application library's entry point.
using EntryPoint = void (*)(Engine* engine);

// Runs one application library inside a view: loads the library, calls its entry point
// as a later event of the loop, and carries the channels between the application and the
// native plugins. The application's root widget belongs to the engine and goes away
// with it.
class KESTRO_ENGINE_API Engine : public QObject, public PluginRegistry {
public:
    Engine(EngineProject project, QWidget& view);
    ~Engine() override;

    // Loads the application library and resolves its entry point; false (with the reason
    // on standard error) when either is missing.
    bool run();
    bool isRunning() const { return _entryPoint != nullptr; }

    // Null, with a message on standard error, while the engine is not running.
    PluginRegistrar* registrarForPlugin(const std::string& pluginName) override;

    channels::ChannelRegistry& channels() { return _channels; }
    base::Clock& clock() { return _clock; }
    const EngineProject& project() const { return _project; }

    // The file of an asset, by the key the application names it with
    // ("assets/images/x.png").
    QString assetPath(const QString& key) const;

    // Called by the application's entry point: its root fills the view.
    void runApp(std::unique_ptr<QWidget> root);

    // Runs once, after the next frame has been drawn; then it is dropped.
    void setNextFrameCallback(std::function<void()> callback);
    void scheduleFrame();

    // Ends the host's message loop, so that the host ends the process with 0. No frame is
    // drawn from now on: a window that the host keeps hidden until the first frame is
    // never shown.
    void quit();
    // Brings the host's top-level window to the front, out of the taskbar if minimised; a
    // window still hidden until its first frame is left to appear then.
    void bringWindowToFront();

    // Closes the host's top-level window as the user does: the application goes (what it
    // must keep is kept) and the host ends with 0. Everything of the application is gone
    // when this returns: call it from an event of its own, not from inside one of its
    // widgets' own signals.
    void closeWindow();

    // How the three above reach a host whose top-level window and message loop are not Qt's
    // (the Win32 host); without it, Qt's own are meant.
    struct HostControl {
        std::function<void()> bringWindowToFront;
        std::function<void()> endMessageLoop;
        std::function<void()> closeWindow;
    };
    void setHostControl(HostControl control) { _hostControl = std::move(control); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void drawFrame();
    void frameDrawn();
    QString resolve(const QString& path) const;

    EngineProject _project;
    QWidget& _view;
    base::QtClock _clock;
    channels::ChannelRegistry _channels{_clock};
    QLibrary _library;
    EntryPoint _entryPoint = nullptr;
    std::map<std::string, std::unique_ptr<PluginRegistrar>> _registrars;
    std::unique_ptr<QWidget> _root;
    std::function<void()> _nextFrame;
    bool _frameScheduled = false;
    bool _quitting = false;
    HostControl _hostControl;
};

}  // namespace kestro::engine
