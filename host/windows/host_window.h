#pragma once

#include <memory>

#include "engine/engine_project.h"
#include "engine/windows/engine_embedding.h"
#include "engine/windows/windows_view_controller.h"
#include "host/windows/win32_window.h"

namespace kestro::host {

// The top-level window that holds the engine's view: it starts the engine in a view of its
// client size, registers the native plugins, embeds the view and shows itself once the
// engine has drawn its first frame. The engine sees every message of the window first.
class HostWindow : public Win32Window {
public:
    // `embedding` makes the engine and must outlive the window.
    HostWindow(const engine::EngineProject& project, engine::EngineEmbedding& embedding);
    ~HostWindow() override;

protected:
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
    bool CreateContent() override;
    void ReleaseContent() override;

private:
    engine::EngineProject project;
    engine::EngineEmbedding& embedding;
    std::unique_ptr<engine::WindowsViewController> viewController;
};

}  // namespace kestro::host
