#pragma once
// Where an object sits on the canvas, with the rules of a Unity RectTransform: anchors in the
// parent's rect, a pivot, an anchored position, a size delta, a rotation and a scale.
// Canvas units, origin at the bottom left of the canvas, y up.
#include "platform/base/math.h"

namespace platform {

class GameObject;

class RectTransform {
public:
    RectTransform() = default;
    // Copies the placement values only; the transform stays with its object.
    RectTransform(const RectTransform& o) { *this = o; }
    RectTransform& operator=(const RectTransform& o) {
        anchorMin = o.anchorMin;
        anchorMax = o.anchorMax;
        pivot = o.pivot;
        anchoredPosition = o.anchoredPosition;
        sizeDelta = o.sizeDelta;
        localEulerAngles = o.localEulerAngles;
        localScale = o.localScale;
        return *this;
    }

    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition{0, 0};
    Vec2 sizeDelta{100, 100};
    Vec3 localEulerAngles{0, 0, 0};  // degrees; z is the rotation drawn (counter-clockwise)
    Vec3 localScale{1, 1, 1};

    // The size of the rect (parent anchor box + size delta).
    Vec2 size() const;
    float width() const { return size().x; }
    float height() const { return size().y; }
    // The rect in its own space: origin at the pivot (Unity's rect: x = -pivot.x * width).
    Rect localRect() const;
    void setSize(Vec2 size);  // adjusts sizeDelta so that size() == size

    // The pivot relative to the parent's pivot, in the parent's units (Unity's localPosition).
    Vec3 localPosition() const;
    void setLocalPosition(Vec3 p);

    // Own space (origin at the rect's lower-left corner) to canvas; parent space to canvas.
    Affine2 worldMatrix() const;
    Affine2 parentMatrix() const;
    // The pivot on the canvas (world position); setting it moves the anchored position.
    Vec2 position() const;
    void setPosition(Vec2 world);
    // The four corners on the canvas: lower-left, upper-left, upper-right, lower-right.
    void worldCorners(Vec2 out[4]) const;
    // A canvas point in own space (origin at the lower-left corner); false if degenerate.
    bool toLocal(Vec2 world, Vec2& local) const;
    bool containsWorld(Vec2 world) const;

    GameObject& gameObject() const { return *owner_; }
    // The parent's size (the canvas size for root objects).
    Vec2 parentSize() const;

private:
    friend class GameObject;
    GameObject* owner_ = nullptr;
    Vec2 pivotInParent() const;  // pivot point in parent space (parent's lower-left origin)
};

// The reference canvas: portrait 1080 x 1920.
inline constexpr Vec2 kCanvasSize{1080, 1920};

}  // namespace platform
