/*
 * Scales the window's first rectangle from 96 DPI units to a monitor's DPI.
 */
#include "host/common/window_start.h"

namespace kestro::host {

WindowRect ScaleForDpi(const WindowRect& rect, unsigned dpi) {
    const double scale = dpi / 96.0;
    // At 120 DPI, 10 becomes 12.5 and truncates to 12, and 1280 becomes 1600.
    const auto scaled = [scale](int value) { return static_cast<int>(value * scale); };
    return {scaled(rect.x), scaled(rect.y), scaled(rect.width), scaled(rect.height)};
}

}  // namespace kestro::host
