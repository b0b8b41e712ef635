#include "engine/engine.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <iostream>

namespace kestro::engine {

Engine::Engine(EngineProject project, QWidget& view) : _project(std::move(project)), _view(view) {
    _view.installEventFilter(this);
}

Engine::~Engine() {
    _view.removeEventFilter(this);
    // The root's code lives in the application library: it goes first. The library
    // itself stays mapped until the process ends.
    _root.reset();
    _registrars.clear();
}

QString Engine::resolve(const QString& path) const {
    if (QFileInfo(path).isAbsolute()) {
        return path;
    }
    return QDir(QCoreApplication::applicationDirPath()).filePath(path);
}

bool Engine::run() {
    if (isRunning()) {
        return true;
    }
    const QString libraryFile = resolve(_project.appLibraryFile);
    if (!QFileInfo::exists(libraryFile)) {
        std::cerr << "Cannot find the application library " << libraryFile.toStdString() << '\n';
        return false;
    }
    _library.setFileName(libraryFile);
    if (!_library.load()) {
        std::cerr << "Cannot load the application library: " << _library.errorString().toStdString()
                  << '\n';
        return false;
    }
    const std::string symbol =
        _project.entryPointName.empty() ? kDefaultEntryPoint : _project.entryPointName;
    _entryPoint = reinterpret_cast<EntryPoint>(_library.resolve(symbol.c_str()));
    if (_entryPoint == nullptr) {
        std::cerr << "The application library has no entry point " << symbol << '\n';
        return false;
    }
    // Plugins are registered after the engine runs and before the application's code
    // does anything: the entry point is a later event.
    _clock.post([this] {
        _entryPoint(this);
        scheduleFrame();
    });
    return true;
}

PluginRegistrar* Engine::registrarForPlugin(const std::string& pluginName) {
    if (!isRunning()) {
        std::cerr << "Cannot get plugin registrar on an engine that isn't running; call Run "
                     "first.\n";
        return nullptr;
    }
    auto& registrar = _registrars[pluginName];
    if (!registrar) {
        registrar = std::make_unique<PluginRegistrar>(pluginName, _channels, _view);
    }
    return registrar.get();
}

QString Engine::assetPath(const QString& key) const {
    return QDir(resolve(_project.assetFolder)).filePath(key);
}

void Engine::runApp(std::unique_ptr<QWidget> root) {
    auto* layout = qobject_cast<QVBoxLayout*>(_view.layout());
    if (layout == nullptr) {
        layout = new QVBoxLayout(&_view);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    _root = std::move(root);
    layout->addWidget(_root.get());
    scheduleFrame();
}

void Engine::setNextFrameCallback(std::function<void()> callback) {
    _nextFrame = std::move(callback);
}

void Engine::scheduleFrame() {
    if (_frameScheduled || _quitting) {
        return;
    }
    _frameScheduled = true;
    _clock.post([this] { drawFrame(); });
}

void Engine::drawFrame() {
    _frameScheduled = false;
    // A frame asked for before the quit may still be on its way.
    if (_quitting) {
        return;
    }
    // Only a view on screen gets a paint; one in a hidden or not yet exposed window would
    // wait for it forever.
    const QWindow* window = _view.window()->windowHandle();
    if (_view.isVisible() && window != nullptr && window->isExposed()) {
        _view.update();  // the paint that follows is the frame
        return;
    }
    // A hidden view still draws its frame, off screen, so that the window can appear
    // with its content instead of an empty rectangle.
    (void)_view.grab();
    frameDrawn();
}

void Engine::frameDrawn() {
    if (_nextFrame) {
        std::exchange(_nextFrame, nullptr)();
    }
}

void Engine::quit() {
    _quitting = true;
    _nextFrame = nullptr;
    if (_hostControl.endMessageLoop) {
        _hostControl.endMessageLoop();
    } else {
        QCoreApplication::exit(0);
    }
}

void Engine::bringWindowToFront() {
    if (_hostControl.bringWindowToFront) {
        _hostControl.bringWindowToFront();
        return;
    }
    QWidget* window = _view.window();
    if (!window->isVisible()) {
        return;
    }
    // Left maximised or full screen if it was.
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->raise();
    window->activateWindow();
}

void Engine::closeWindow() {
    if (_hostControl.closeWindow) {
        _hostControl.closeWindow();
        return;
    }
    // The host's window releases its content in its close event: this engine among it.
    _view.window()->close();
}

bool Engine::eventFilter(QObject* watched, QEvent* event) {
    // Only a frame that somebody waits for needs to be reported.
    if (watched == &_view && event->type() == QEvent::Paint && _nextFrame) {
        _clock.post([this] { frameDrawn(); });
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace kestro::engine
