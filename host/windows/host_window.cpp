/*
 * Ties the engine's Windows view controller to a Win32Window. Creating content makes a controller
 * sized to the client area and starts it through StartContent. Releasing destroys the controller
 * before the base releases its own part. Every window message goes to the engine first.
 */
#include "host/windows/host_window.h"

#include "host/common/content_start.h"

namespace kestro::host {

HostWindow::HostWindow(const engine::EngineProject& project, engine::EngineEmbedding& embedding)
    : project(project), embedding(embedding) {}

HostWindow::~HostWindow() {
    // The base's teardown can no longer reach this class's release.
    viewController.reset();
}

bool HostWindow::CreateContent() {
    // The base must create its part first; if it fails, no engine is made.
    if (!Win32Window::CreateContent()) {
        return false;
    }
    const RECT area = ClientArea();
    viewController = std::make_unique<engine::WindowsViewController>(
        area.right - area.left, area.bottom - area.top, project, embedding);
    return StartContent(
        *viewController, [this](HWND view) { EmbedChild(view); }, [this] { Reveal(); });
}

void HostWindow::ReleaseContent() {
    if (viewController) {
        // Moved out first: whatever the engine's shutdown sends this window finds none.
        std::unique_ptr<engine::WindowsViewController> released = std::move(viewController);
    }
    Win32Window::ReleaseContent();
}

LRESULT HostWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    engine::EmbeddedEngine* engine = viewController ? viewController->engine() : nullptr;
    if (engine != nullptr) {
        // A message the engine answers goes no further; any other falls through to the base.
        if (const std::optional<LRESULT> result =
                engine->handleTopLevelMessage(window, message, wparam, lparam)) {
            return *result;
        }
        // After the engine reloads its fonts, the font change still reaches the base.
        if (message == WM_FONTCHANGE) {
            engine->reloadSystemFonts();
        }
    }
    return Win32Window::HandleMessage(window, message, wparam, lparam);
}

}  // namespace kestro::host
