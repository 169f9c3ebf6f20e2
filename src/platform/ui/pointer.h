#pragma once
// Pointer events: components that take taps or drags implement these interfaces. A tap goes
// to the top-most raycast target under the pointer, then to the nearest object from there
// up (itself or an ancestor) with an enabled component implementing the handler.
#include "platform/base/math.h"

namespace platform {

struct PointerEvent {
    Vec2 position;       // canvas units, origin bottom-left
    Vec2 pressPosition;  // where the press began
    Vec2 delta;          // movement since the last event (drags)
};

class PointerClickHandler {
public:
    virtual ~PointerClickHandler() = default;
    virtual void onPointerClick(const PointerEvent& e) = 0;
};

class PointerDownHandler {
public:
    virtual ~PointerDownHandler() = default;
    virtual void onPointerDown(const PointerEvent& e) = 0;
    virtual void onPointerUp(const PointerEvent&) {}
};

class DragHandler {
public:
    virtual ~DragHandler() = default;
    virtual void onBeginDrag(const PointerEvent& e) = 0;
    virtual void onDrag(const PointerEvent& e) = 0;
    virtual void onEndDrag(const PointerEvent& e) = 0;
};

}  // namespace platform
