#pragma once

#include "app/system_idle/system_idle_checker.h"

namespace kestro::app::platform {

// The X server's idle time (MIT-SCREEN-SAVER extension) over a connection of its own,
// against a monotonic millisecond clock. A server that ends is survived: the checker says
// it cannot tell until a server answers on the display again.
class SystemIdleCheckerX11 final : public system_idle::SystemIdleChecker {
public:
    using SystemIdleChecker::SystemIdleChecker;
    ~SystemIdleCheckerX11() override;

protected:
    std::optional<std::string> open() override;
    Readings read() override;

private:
    void close();

    void* _display = nullptr;  // Display*, kept out of this header with Xlib's macros
    void* _info = nullptr;     // XScreenSaverInfo*, allocated once per connection
    bool _broken = false;      // the connection's I/O failed: the server is gone
};

}  // namespace kestro::app::platform
