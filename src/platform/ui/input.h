#pragma once
// The primary pointer (mouse or first finger) in canvas units (origin bottom-left, y up),
// and the tap dispatch: presses are hit-tested against active raycast targets, top-most
// first; a release over the same receiver is a click; a move beyond the drag threshold
// turns the press into a drag of the nearest drag handler.
#include <optional>
#include <vector>

#include "platform/base/math.h"
#include "platform/core/ref.h"

namespace platform {

class GameObject;
class Component;

class Input {
public:
    // Read by game code during the frame.
    static bool pointerDown();  // pressed in this frame
    static bool pointerUp();    // released in this frame
    static bool pointerHeld();
    static Vec2 pointerPosition();

    // Fed by the back end and the scripted driver; applied in the input phase.
    static void queuePress(Vec2 canvasPos);
    static void queueMove(Vec2 canvasPos);
    static void queueRelease(Vec2 canvasPos);

    // Engine: the input phase of a frame.
    static void process();
    static void reset();
    static float dragThreshold;  // canvas units
};

struct HitResult {
    GameObject* object = nullptr;  // the top-most raycast target's object
};

// The top-most active raycast target under a canvas point (nullptr when none).
GameObject* hitTest(Vec2 canvasPoint);
// What a tap at that point would reach: the nearest click receiver from the hit upwards.
Component* clickReceiverAt(Vec2 canvasPoint);
// True when a tap at the object's centre reaches it (the hit is it or one of its children,
// or the receiver is on it or below it).
bool isHitTestable(const GameObject& object);
Vec2 centerOf(const GameObject& object);

}  // namespace platform
