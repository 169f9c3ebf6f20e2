/*
 * Turns a target's measured size, scale and centre into whole screen pixels. The size is rounded
 * first, a rectangle is then placed around the centre, and that rectangle is finally cut to the
 * screen. The functions keep no state, and sums that could leave the int range are made in a wider
 * type first.
 */
#include "services/share/capture_area.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Brightfield {

int RoundHalfToEven(double value) {
    if (std::isnan(value)) return 0;
    constexpr double lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    if (value <= lo) return std::numeric_limits<int>::min();
    if (value >= hi) return std::numeric_limits<int>::max();
    double down = std::floor(value);
    double rest = value - down;
    double result = down;
    // For -2.5 the floor is -3 and the rest 0.5; fmod gives -1, so the test is for non-zero rather
    // than for 1, and the result is -2.
    if (rest > 0.5 || (rest == 0.5 && std::fmod(down, 2.0) != 0.0)) result = down + 1;
    return static_cast<int>(std::clamp(result, lo, hi));
}

PixelSize CaptureSize(float rectWidth, float rectHeight, float rootScaleX, float rootScaleY) {
    return {RoundHalfToEven(double(rectWidth) * rootScaleX),
            RoundHalfToEven(double(rectHeight) * rootScaleY)};
}

PixelRect CaptureRect(float centreX, float centreY, PixelSize size) {
    // Computed in 64 bits and clamped, so that no centre or size can overflow.
    auto at = [](float centre, int extent) {
        long long c = std::llround(std::clamp(double(centre), -1e9, 1e9));
        // A centre of 100 with an extent of 301 starts at 100 - 150 = -50.
        long long v = c - extent / 2;
        return static_cast<int>(
            std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    };
    return {at(centreX, size.width), at(centreY, size.height), size.width, size.height};
}

PixelRect ClipToScreen(const PixelRect& rect, int screenWidth, int screenHeight) {
    if (rect.empty() || screenWidth <= 0 || screenHeight <= 0) return {};
    long long x0 = std::max<long long>(rect.x, 0), y0 = std::max<long long>(rect.y, 0);
    // The right and top edges are exclusive: x = -50 with width 301 ends at 251, so the clipped
    // part runs from 0 and is 251 wide.
    long long x1 = std::min<long long>(static_cast<long long>(rect.x) + rect.width, screenWidth);
    long long y1 = std::min<long long>(static_cast<long long>(rect.y) + rect.height, screenHeight);
    if (x1 <= x0 || y1 <= y0) return {};
    return {int(x0), int(y0), int(x1 - x0), int(y1 - y0)};
}

std::string ToString(const PixelRect& rect) {
    return "(" + std::to_string(rect.x) + ", " + std::to_string(rect.y) + ") " + std::to_string(rect.width) +
           "x" + std::to_string(rect.height);
}

}  // namespace Brightfield
