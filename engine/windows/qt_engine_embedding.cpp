#include "engine/windows/qt_engine_embedding.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

#include "engine/engine.h"

namespace kestro::engine {

namespace {

class QtEmbeddedEngine final : public EmbeddedEngine {
public:
    explicit QtEmbeddedEngine(const EngineProject& project) : _engine(project, *_view) {
        // The top-level window is the host's Win32 window, and the loop is the host's own
        // GetMessageW loop, which Qt's quit does not end.
        _engine.setHostControl({[this] { bringHostWindowToFront(); }, [] { PostQuitMessage(0); },
                                [this] { closeHostWindow(); }});
    }

    PluginRegistrar* registrarForPlugin(const std::string& pluginName) override {
        return _engine.registrarForPlugin(pluginName);
    }
    void setNextFrameCallback(std::function<void()> callback) override {
        _engine.setNextFrameCallback(std::move(callback));
    }
    // Qt reads everything it needs from its own window's messages.
    std::optional<LRESULT> handleTopLevelMessage(HWND, UINT, WPARAM, LPARAM) override {
        return std::nullopt;
    }
    // The system tells top-level windows only; Qt rebuilds its font list when one of its
    // own windows hears of the change.
    void reloadSystemFonts() override {
        SendMessageW(reinterpret_cast<HWND>(_view->winId()), WM_FONTCHANGE, 0, 0);
    }

    QWidget& view() { return *_view; }
    Engine& engine() { return _engine; }

private:
    void bringHostWindowToFront() {
        HWND window = GetAncestor(reinterpret_cast<HWND>(_view->winId()), GA_ROOT);
        // Still parked, or not yet shown for its first frame: it comes up on its own then.
        if (window == nullptr || !IsWindowVisible(window)) {
            return;
        }
        if (IsIconic(window)) {
            ShowWindow(window, SW_RESTORE);
        }
        SetForegroundWindow(window);
    }

    // As the user's close does: the host's window procedure releases the content when it
    // is destroyed and ends its loop. Posted, since the content goes with it.
    void closeHostWindow() {
        if (HWND window = GetAncestor(reinterpret_cast<HWND>(_view->winId()), GA_ROOT)) {
            PostMessageW(window, WM_CLOSE, 0, 0);
        }
    }

    // Declared first: the engine watches the view until it is gone.
    // Frameless from its creation: a native window made with a frame keeps the frame's
    // margins in Qt's sums after it becomes a child, and its content falls short of the
    // host's client area by exactly that much.
    std::unique_ptr<QWidget> _view = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
    Engine _engine;
};

class QtEmbeddedViewController final : public EmbeddedViewController {
public:
    QtEmbeddedViewController(int width, int height, std::unique_ptr<QtEmbeddedEngine> engine)
        : _engine(std::move(engine)) {
        // The view is a native child from the start, of a window that is never shown, so
        // that nothing appears on screen before the host makes it its own child.
        _parking.create();
        QWidget& view = _engine->view();
        view.setAttribute(Qt::WA_NativeWindow);
        view.winId();
        view.windowHandle()->setParent(&_parking);
        view.resize(width, height);
        view.show();
    }
    ~QtEmbeddedViewController() override {
        // The view goes before the window it was parked in.
        _engine.reset();
    }

    EmbeddedEngine& engine() override { return *_engine; }
    HWND viewWindow() override { return reinterpret_cast<HWND>(_engine->view().winId()); }
    void forceRedraw() override { _engine->engine().scheduleFrame(); }

private:
    QWindow _parking;
    std::unique_ptr<QtEmbeddedEngine> _engine;
};

class QtEngineEmbedding final : public EngineEmbedding {
public:
    std::unique_ptr<EmbeddedEngine> createEngine(const EngineProject& project) override {
        return std::make_unique<QtEmbeddedEngine>(project);
    }

    std::unique_ptr<EmbeddedViewController> createViewController(
        int width, int height, std::unique_ptr<EmbeddedEngine> engine) override {
        if (dynamic_cast<QtEmbeddedEngine*>(engine.get()) == nullptr) {
            return nullptr;
        }
        std::unique_ptr<QtEmbeddedEngine> ours(static_cast<QtEmbeddedEngine*>(engine.release()));
        if (!ours->engine().run()) {
            return nullptr;
        }
        return std::make_unique<QtEmbeddedViewController>(width, height, std::move(ours));
    }

private:
    // Qt reads the process's command line itself on Windows; these only have to outlive
    // the application object.
    int _argc = 1;
    char _programName[20] = "kestro_time_tracker";
    char* _argv[2] = {_programName, nullptr};
    QApplication _application{_argc, _argv};
};

}  // namespace

std::unique_ptr<EngineEmbedding> CreateQtEngineEmbedding() {
    auto embedding = std::make_unique<QtEngineEmbedding>();
    // The host decides when the process ends (its window closing), not Qt.
    QApplication::setQuitOnLastWindowClosed(false);
    return embedding;
}

}  // namespace kestro::engine
