#pragma once

#include <memory>

#include "app/system_idle/system_idle_checker.h"

class QSocketNotifier;

namespace kestro::app::platform {

// How the X11 checker learns of the idle time: from the server's alarms where it has
// them, or by asking every second (what a server without SYNC's IDLETIME needs, and what
// a test of that way asks for).
enum class X11IdleWay { eventsWhereOffered, pollOnly };

// The X server's idle time over a connection of its own: SYNC's IDLETIME counter with two
// alarms around the threshold, so that the checker wakes only when the state may change;
// else MIT-SCREEN-SAVER, polled, against a monotonic millisecond clock. A server that ends
// is survived: the checker says it cannot tell until a server answers on the display
// again.
class SystemIdleCheckerX11 final : public system_idle::SystemIdleChecker {
public:
    explicit SystemIdleCheckerX11(base::Clock& clock,
                                  X11IdleWay way = X11IdleWay::eventsWhereOffered);
    ~SystemIdleCheckerX11() override;

protected:
    std::optional<std::string> open() override;
    Readings read() override;
    bool watch(std::uint32_t thresholdMilliseconds) override;

private:
    void close();
    void takeEvents();
    Readings idleCounterNow();
    void goneAway();

    X11IdleWay _way;
    void* _display = nullptr;        // Display*, kept out of this header with Xlib's macros
    void* _info = nullptr;           // XScreenSaverInfo*, allocated once per connection
    bool _broken = false;            // the connection's I/O failed: the server is gone
    unsigned long _idleCounter = 0;  // XSyncCounter IDLETIME, where the server has it
    int _syncEventBase = 0;
    std::unique_ptr<QSocketNotifier> _events;  // the connection's socket, while watching
};

}  // namespace kestro::app::platform
