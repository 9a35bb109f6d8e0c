// The size a fixed-size window takes on a work area: as designed where it fits with a margin
// to spare, else the largest size of the same aspect that does, with the page zoomed by the
// same factor so its layout (laid out for the designed size) is unchanged.
#pragma once

#include <algorithm>
#include <cmath>

namespace telvik::shell::desktop {

struct FittedSize {
    int width;
    int height;
    double zoom;  // 1 at the designed size
};

// Room left around the window on a work area too small for it: the window manager's frame
// and the pointer's way to the desktop behind it.
constexpr int kWorkAreaMargin = 40;

inline FittedSize fitToWorkArea(int width, int height, int areaWidth, int areaHeight, int margin = kWorkAreaMargin) {
    if (width <= 0 || height <= 0 || areaWidth <= 0 || areaHeight <= 0) return {width, height, 1.0};
    if (areaWidth >= width + margin && areaHeight >= height + margin) return {width, height, 1.0};
    // Below a third of the design nothing stays legible; the window then keeps that size and
    // the window manager shows what it can.
    double zoom = std::min(double(areaWidth - margin) / width, double(areaHeight - margin) / height);
    zoom = std::clamp(zoom, 1.0 / 3.0, 1.0);
    return {int(std::lround(width * zoom)), int(std::lround(height * zoom)), zoom};
}

}  // namespace telvik::shell::desktop
