#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>

#include "engine/engine_project.h"
#include "engine/plugin_registrar.h"

namespace kestro::engine {

// An engine as a Windows host drives it: the registry its plugins register with, the frame
// it reports, and the messages of the host's top-level window it may want first.
class EmbeddedEngine : public PluginRegistry {
public:
    virtual ~EmbeddedEngine() = default;

    // Runs once, after the next frame has been drawn; then it is dropped.
    virtual void setNextFrameCallback(std::function<void()> callback) = 0;
    // The engine's first look at a message of the top-level window: a result when it has
    // handled the message, none when the host should.
    virtual std::optional<LRESULT> handleTopLevelMessage(HWND window, UINT message, WPARAM wparam,
                                                         LPARAM lparam) = 0;
    // The system's fonts changed: fonts installed or removed since the start are seen.
    virtual void reloadSystemFonts() = 0;
};

// An engine running in a view of its own, a native window the host makes its child.
// Destroying it destroys the view and shuts the engine down.
class EmbeddedViewController {
public:
    virtual ~EmbeddedViewController() = default;

    virtual EmbeddedEngine& engine() = 0;
    virtual HWND viewWindow() = 0;
    virtual void forceRedraw() = 0;
};

// What an engine library offers a Windows host. The shipped one runs the application in
// Qt; the host's tests bring one with a plain window.
class EngineEmbedding {
public:
    virtual ~EngineEmbedding() = default;

    virtual std::unique_ptr<EmbeddedEngine> createEngine(const EngineProject& project) = 0;
    // Starts the engine in a view of that size and takes it over; none when the engine
    // cannot run.
    virtual std::unique_ptr<EmbeddedViewController> createViewController(
        int width, int height, std::unique_ptr<EmbeddedEngine> engine) = 0;
};

}  // namespace kestro::engine
