#pragma once

#include "host/common/native_plugins.h"

namespace kestro::host {

// What either host does once its view controller exists: it gives up when the engine or
// its view is missing; otherwise it registers the native plugins (before the application
// can ask for them), embeds the view, has the window revealed after the engine's first
// frame, and asks for that frame. `controller` is the platform's view controller, which
// also hands out the plugins' registrars.
template <typename ViewController, typename Embed, typename Reveal>
bool StartContent(ViewController& controller, Embed embed, Reveal reveal) {
    auto* engine = controller.engine();
    if (engine == nullptr || controller.view() == nullptr) {
        return false;
    }
    RegisterNativePlugins(controller);
    embed(controller.view());
    engine->setNextFrameCallback(reveal);
    controller.forceRedraw();
    return true;
}

}  // namespace kestro::host
