#pragma once

namespace kestro::host {

// Where and how large the window first opens, in units of 96 DPI.
struct WindowRect {
    int x;
    int y;
    int width;
    int height;

    friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

inline constexpr const char* kWindowTitle = "kestro_time_tracker";
inline constexpr WindowRect kWindowStart{10, 10, 1280, 720};

// The rectangle for a monitor of `dpi`: each value times dpi / 96, truncated toward zero.
WindowRect ScaleForDpi(const WindowRect& rect, unsigned dpi);

}  // namespace kestro::host
