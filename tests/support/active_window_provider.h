#pragma once

#include <gtest/gtest.h>

#include <QWidget>
#include <functional>
#include <optional>

#include "app/active_window/active_window.h"
#include "base/qt_clock.h"
#include "engine/plugin_registrar.h"
#include "plugins/active_window/active_window_plugin.h"
#include "tests/support/event_loop.h"

namespace kestro::test {

// The real active-window provider registered as the host does it, and the application's
// client asking it over the channels.
class ActiveWindowProviderTest : public ::testing::Test {
protected:
    void SetUp() override { kestro_active_window_plugin_register(&registrar); }

    // Asks the provider, as the application does, until the answer satisfies `wanted`;
    // the last answer either way.
    std::optional<app::active_window::ActiveWindowInfo> windowWhen(
        const std::function<bool(const app::active_window::ActiveWindowInfo&)>& wanted) {
        std::optional<app::active_window::ActiveWindowInfo> last;
        spinUntil(
            [&] {
                auto asked = activeWindow.getActiveWindowInfo();
                if (!spinUntil([&] { return asked.isSettled(); }, 2000) || asked.hasError()) {
                    return false;
                }
                last = asked.get();
                return last && wanted(*last);
            },
            8000);
        return last;
    }

    base::QtClock clock;
    channels::ChannelRegistry channels{clock};
    QWidget view;
    engine::PluginRegistrar registrar{"ActiveWindowProviderPlugin", channels, view};
    app::active_window::ActiveWindow activeWindow{channels};
};

}  // namespace kestro::test
