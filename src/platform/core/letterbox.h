#pragma once
// Fitting the canvas into a window: the largest centred rectangle with the canvas's aspect
// ratio, black bars elsewhere; window pointer positions map back to canvas units.
#include <algorithm>

#include "platform/base/math.h"
#include "platform/core/rect_transform.h"

namespace platform {

struct Letterbox {
    // In window pixels, origin top-left.
    float x = 0, y = 0, width = 0, height = 0;
    float scale = 1;  // window pixels per canvas unit

    static Letterbox fit(float windowWidth, float windowHeight, Vec2 canvas = kCanvasSize) {
        Letterbox l;
        if (windowWidth <= 0 || windowHeight <= 0) return l;
        l.scale = std::min(windowWidth / canvas.x, windowHeight / canvas.y);
        l.width = canvas.x * l.scale;
        l.height = canvas.y * l.scale;
        l.x = (windowWidth - l.width) / 2;
        l.y = (windowHeight - l.height) / 2;
        return l;
    }
    // A window point to canvas units (origin bottom-left, y up); points in the bars map
    // outside 0..canvas.
    Vec2 toCanvas(Vec2 window, Vec2 canvas = kCanvasSize) const {
        if (scale <= 0) return {};
        float cx = (window.x - x) / scale;
        float cyTop = (window.y - y) / scale;
        return {cx, canvas.y - cyTop};
    }
};

}  // namespace platform
