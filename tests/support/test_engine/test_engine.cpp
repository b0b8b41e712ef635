/*
 * A fake engine for the host's tests on Windows. TestEngineEmbedding makes a TestEngine that logs
 * everything done to it, then a TestViewController that takes ownership of it and creates a hidden
 * parking window with the view window as its child. A frame is drawn only when a kDrawFrame
 * message posted to the view is dispatched to the window procedure, so tests must pump messages.
 * The embedding shares the log and two live slots, for the view and the channels, with the
 * controller through shared pointers; the controller fills them on creation and clears them on
 * destruction.
 */
#include "tests/support/test_engine/test_engine.h"

#include <QWidget>
#include <cstdio>

#include "base/qt_clock.h"
#include "channels/channel_registry.h"

namespace kestro::testing {

namespace {

constexpr const wchar_t* kViewClassName = L"KESTRO_TEST_ENGINE_VIEW";
// A message in the WM_APP range, carrying no parameters, that asks the view to draw one frame.
constexpr UINT kDrawFrame = WM_APP + 1;

// Formats a message number as at least four upper-case hex digits for the log, e.g. 0x0010 for 16.
std::string hex(UINT value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

class TestEngine;

struct ViewState {
    TestEngine* engine = nullptr;
};

class TestEngine final : public engine::EmbeddedEngine {
public:
    TestEngine(std::shared_ptr<TestEngineLog> log, const TestEngineOptions& options)
        : _log(std::move(log)), _options(options) {
        _log->events.push_back("engine created");
    }
    ~TestEngine() override { _log->events.push_back("engine destroyed"); }

    engine::PluginRegistrar* registrarForPlugin(const std::string& pluginName) override {
        // Embedded means the view exists and its parent is no longer the parking window, so the
        // host has reparented it; before attach this always logs parked.
        const bool embedded = _view != nullptr && GetAncestor(_view, GA_PARENT) != _parking;
        _log->events.push_back("registrar " + pluginName +
                               (embedded ? " (embedded)" : " (parked)"));
        // One registrar per plugin name, made on the first request and reused after, so asking
        // twice returns the same pointer; every registrar shares the engine's channels and its one
        // hidden widget.
        auto& registrar = _registrars[pluginName];
        if (!registrar) {
            registrar =
                std::make_unique<engine::PluginRegistrar>(pluginName, _channels, _pluginView);
        }
        return registrar.get();
    }
    void setNextFrameCallback(std::function<void()> callback) override {
        _nextFrame = std::move(callback);
    }
    std::optional<LRESULT> handleTopLevelMessage(HWND, UINT message, WPARAM, LPARAM) override {
        _log->events.push_back("message " + hex(message));
        // Listed messages get their configured result; any other message gets no result, which
        // leaves it to the host.
        if (const auto handled = _options.handledMessages.find(message);
            handled != _options.handledMessages.end()) {
            return handled->second;
        }
        return std::nullopt;
    }
    void reloadSystemFonts() override {
        ++_log->fontReloads;
        _log->events.push_back("fonts reloaded");
    }

    channels::ChannelRegistry& channels() { return _channels; }
    void attach(HWND parking, HWND view) {
        _parking = parking;
        _view = view;
    }
    void drawFrame() {
        ++_log->frames;
        _log->events.push_back("frame");
        if (_nextFrame) {
            // The callback is cleared before it runs, so it fires for one frame only and may set a
            // new callback for the next frame.
            std::exchange(_nextFrame, nullptr)();
        }
    }

private:
    std::shared_ptr<TestEngineLog> _log;
    TestEngineOptions _options;
    base::QtClock _clock;
    // Declared after _clock, which it takes, so the clock is built before it and destroyed after
    // it.
    channels::ChannelRegistry _channels{_clock};
    QWidget _pluginView;
    std::map<std::string, std::unique_ptr<engine::PluginRegistrar>> _registrars;
    std::function<void()> _nextFrame;
    HWND _parking = nullptr;
    HWND _view = nullptr;
};

LRESULT CALLBACK ViewProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kDrawFrame) {
        // The user data holds the engine once the controller has set it; a window without it, such
        // as the parking window, draws nothing.
        if (auto* engine =
                reinterpret_cast<TestEngine*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
            engine->drawFrame();
        }
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

void RegisterViewClass() {
    WNDCLASSW record{};
    record.lpfnWndProc = ViewProcedure;
    record.hInstance = GetModuleHandleW(nullptr);
    record.lpszClassName = kViewClassName;
    RegisterClassW(&record);  // fails harmlessly once it exists
}

class TestViewController final : public engine::EmbeddedViewController {
public:
    TestViewController(int width, int height, std::unique_ptr<TestEngine> engine,
                       std::shared_ptr<TestEngineLog> log, std::shared_ptr<HWND> liveView,
                       std::shared_ptr<channels::ChannelRegistry*> liveChannels)
        : _engine(std::move(engine)),
          _log(std::move(log)),
          _liveView(std::move(liveView)),
          _liveChannels(std::move(liveChannels)) {
        RegisterViewClass();
        // Like a real engine's view: a child from the start, parked in a window that is
        // never shown until the host adopts it.
        _parking = CreateWindowExW(0, kViewClassName, L"parking", WS_OVERLAPPED, 0, 0, width,
                                   height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        _view =
            CreateWindowExW(0, kViewClassName, L"test engine view", WS_CHILD | WS_VISIBLE, 0, 0,
                            width, height, _parking, nullptr, GetModuleHandleW(nullptr), nullptr);
        // Lets ViewProcedure find the engine from the window handle; this is set before
        // forceRedraw or requestFrame can post a kDrawFrame.
        SetWindowLongPtrW(_view, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(_engine.get()));
        _engine->attach(_parking, _view);
        *_liveView = _view;
        *_liveChannels = &_engine->channels();
        _log->events.push_back("view controller created " + std::to_string(width) + "x" +
                               std::to_string(height));
    }
    ~TestViewController() override {
        _log->events.push_back("view controller destroyed");
        *_liveView = nullptr;
        *_liveChannels = nullptr;
        // The windows are destroyed while the engine their user data points to is still alive.
        DestroyWindow(_view);
        DestroyWindow(_parking);
        // Reset explicitly so the engine destroyed entry follows the controller's own entry in the
        // log, after its windows are gone.
        _engine.reset();
    }

    engine::EmbeddedEngine& engine() override { return *_engine; }
    HWND viewWindow() override { return _view; }
    void forceRedraw() override { PostMessageW(_view, kDrawFrame, 0, 0); }

private:
    std::unique_ptr<TestEngine> _engine;
    std::shared_ptr<TestEngineLog> _log;
    std::shared_ptr<HWND> _liveView;
    std::shared_ptr<channels::ChannelRegistry*> _liveChannels;
    HWND _parking = nullptr;
    HWND _view = nullptr;
};

}  // namespace

TestEngineEmbedding::TestEngineEmbedding(TestEngineOptions options)
    : _options(std::move(options)),
      _log(std::make_shared<TestEngineLog>()),
      _liveView(std::make_shared<HWND>(nullptr)),
      _liveChannels(std::make_shared<channels::ChannelRegistry*>(nullptr)) {}

TestEngineEmbedding::~TestEngineEmbedding() = default;

std::unique_ptr<engine::EmbeddedEngine> TestEngineEmbedding::createEngine(
    const engine::EngineProject& project) {
    _log->project = project;
    return std::make_unique<TestEngine>(_log, _options);
}

std::unique_ptr<engine::EmbeddedViewController> TestEngineEmbedding::createViewController(
    int width, int height, std::unique_ptr<engine::EmbeddedEngine> engine) {
    // Only an engine this embedding made can be adopted. A foreign engine, or the failure option,
    // yields null, and the engine passed in is then destroyed with the argument.
    if (dynamic_cast<TestEngine*>(engine.get()) == nullptr || _options.failViewController) {
        return nullptr;
    }
    // The dynamic check above has confirmed the type, so ownership moves by release into a pointer
    // of the concrete type.
    std::unique_ptr<TestEngine> ours(static_cast<TestEngine*>(engine.release()));
    return std::make_unique<TestViewController>(width, height, std::move(ours), _log, _liveView,
                                                _liveChannels);
}

HWND TestEngineEmbedding::view() const {
    return *_liveView;
}

channels::ChannelRegistry* TestEngineEmbedding::channels() const {
    return *_liveChannels;
}

// Does nothing without a live view; otherwise the frame is drawn only when the thread's messages
// are dispatched, e.g. by PumpMessages.
void TestEngineEmbedding::requestFrame() {
    if (*_liveView != nullptr) {
        PostMessageW(*_liveView, kDrawFrame, 0, 0);
    }
}

void PumpMessages() {
    MSG message;
    // Removes and dispatches messages until the queue is empty, including messages posted while
    // dispatching.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

}  // namespace kestro::testing
