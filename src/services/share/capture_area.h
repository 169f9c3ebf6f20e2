#pragma once
// The arithmetic of a screen capture: the size of the captured area and the rectangle of
// screen pixels it reads (origin bottom-left), clipped to the screen.
#include <string>

namespace Brightfield {

struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
    bool operator==(const PixelRect&) const = default;
};

struct PixelSize {
    int width = 0, height = 0;
    bool operator==(const PixelSize&) const = default;
};

// Nearest integer; a value exactly halfway between two integers goes to the even one
// (300.5 gives 300, 301.5 gives 302). NaN gives 0; values beyond the int range are clamped.
int RoundHalfToEven(double value);

// The captured size: the target's rectangle size times its root's scale, each rounded half
// to even.
PixelSize CaptureSize(float rectWidth, float rectHeight, float rootScaleX, float rootScaleY);

// The rectangle read around the target's centre: x = centre x - width / 2 and
// y = centre y - height / 2, halves in integer arithmetic (the remainder dropped). The centre
// is taken at its nearest pixel.
PixelRect CaptureRect(float centreX, float centreY, PixelSize size);

// The part of `rect` that lies on a screen of the given size (empty when none does).
PixelRect ClipToScreen(const PixelRect& rect, int screenWidth, int screenHeight);

std::string ToString(const PixelRect& rect);

}  // namespace Brightfield
