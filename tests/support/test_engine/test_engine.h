#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "channels/channel_registry.h"
#include "engine/windows/engine_embedding.h"
#include "kestro/kestro_test_engine_export.h"

namespace kestro::testing {

// What the test engine saw, in order: "engine created", "view controller created WxH",
// "registrar NAME (embedded|parked)", "message 0xNNNN", "fonts reloaded",
// "frame", "view controller destroyed", "engine destroyed".
struct TestEngineLog {
    std::vector<std::string> events;
    int frames = 0;
    int fontReloads = 0;
    engine::EngineProject project;
};

struct TestEngineOptions {
    // The engine starts, but no view controller can be made for it.
    bool failViewController = false;
    // Messages of the top-level window the engine handles itself, with their results.
    std::map<UINT, LRESULT> handledMessages;
};

// An engine for the host's own tests: its view is a plain native window, a frame is
// drawn when the host asks for a redraw (as a message, so the host's loop must run), and
// everything the host does to it is written to a log. Plugins get registrars over channels
// of its own.
class KESTRO_TEST_ENGINE_API TestEngineEmbedding final : public engine::EngineEmbedding {
public:
    explicit TestEngineEmbedding(TestEngineOptions options = {});
    ~TestEngineEmbedding() override;

    std::unique_ptr<engine::EmbeddedEngine> createEngine(
        const engine::EngineProject& project) override;
    std::unique_ptr<engine::EmbeddedViewController> createViewController(
        int width, int height, std::unique_ptr<engine::EmbeddedEngine> engine) override;

    const TestEngineLog& log() const { return *_log; }
    // The view of the live view controller; null when there is none.
    HWND view() const;
    // The channels the plugins registered on; null without a live engine.
    channels::ChannelRegistry* channels() const;
    // Asks the live view for another frame, as the engine does when its content changes.
    void requestFrame();

private:
    TestEngineOptions _options;
    std::shared_ptr<TestEngineLog> _log;
    std::shared_ptr<HWND> _liveView;
    std::shared_ptr<channels::ChannelRegistry*> _liveChannels;
};

// Dispatches every message waiting for this thread.
KESTRO_TEST_ENGINE_API void PumpMessages();

}  // namespace kestro::testing
