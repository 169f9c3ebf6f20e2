/*
 * Works out sizes, matrices and canvas points from the placement fields on demand. Nothing is
 * cached, so a query climbs the parents to a root object, which is laid out against kCanvasSize.
 * Parent space has its origin at the parent's lower-left corner. The setters solve the same
 * equations backwards and change only sizeDelta or anchoredPosition.
 */
#include "platform/core/rect_transform.h"

#include <algorithm>

#include "platform/core/game_object.h"

namespace platform {

Vec2 RectTransform::parentSize() const {
    GameObject* p = owner_ ? owner_->parent() : nullptr;
    return p ? p->rect().size() : kCanvasSize;
}

Vec2 RectTransform::size() const {
    Vec2 ps = parentSize();
    return {ps.x * (anchorMax.x - anchorMin.x) + sizeDelta.x,
            ps.y * (anchorMax.y - anchorMin.y) + sizeDelta.y};
}

// With anchors 0..1 across a parent 1080 wide, a wanted width of 1000 is stored as a sizeDelta of
// -80.
void RectTransform::setSize(Vec2 s) {
    Vec2 ps = parentSize();
    sizeDelta = {s.x - ps.x * (anchorMax.x - anchorMin.x), s.y - ps.y * (anchorMax.y - anchorMin.y)};
}

Rect RectTransform::localRect() const {
    Vec2 s = size();
    return {-pivot.x * s.x, -pivot.y * s.y, s.x, s.y};
}

Vec2 RectTransform::pivotInParent() const {
    Vec2 ps = parentSize();
    Vec2 amin = ps * anchorMin, amax = ps * anchorMax;
    return amin + (amax - amin) * pivot + anchoredPosition;
}

Vec3 RectTransform::localPosition() const {
    GameObject* p = owner_ ? owner_->parent() : nullptr;
    Vec2 origin = p ? p->rect().size() * p->rect().pivot : kCanvasSize * Vec2{0.5f, 0.5f};
    Vec2 lp = pivotInParent() - origin;
    return {lp.x, lp.y, 0};
}

void RectTransform::setLocalPosition(Vec3 p) {
    Vec3 now = localPosition();
    anchoredPosition += Vec2{p.x - now.x, p.y - now.y};
}

Affine2 RectTransform::parentMatrix() const {
    GameObject* p = owner_ ? owner_->parent() : nullptr;
    return p ? p->rect().worldMatrix() : Affine2{};
}

Affine2 RectTransform::worldMatrix() const {
    Vec2 s = size();
    // Applied from right to left: the pivot is moved to the origin, then scale and rotation act
    // around it, then it goes to its place in the parent.
    Affine2 local = Affine2::translate(pivotInParent()) * Affine2::rotate(localEulerAngles.z) *
                    Affine2::scale({localScale.x, localScale.y}) *
                    Affine2::translate({-pivot.x * s.x, -pivot.y * s.y});
    return parentMatrix() * local;
}

Vec2 RectTransform::position() const { return parentMatrix().apply(pivotInParent()); }

void RectTransform::setPosition(Vec2 world) {
    Vec2 inParent = parentMatrix().inverse().apply(world);
    anchoredPosition += inParent - pivotInParent();
}

void RectTransform::worldCorners(Vec2 out[4]) const {
    Affine2 m = worldMatrix();
    Vec2 s = size();
    out[0] = m.apply({0, 0});
    out[1] = m.apply({0, s.y});
    out[2] = m.apply({s.x, s.y});
    out[3] = m.apply({s.x, 0});
}

bool RectTransform::toLocal(Vec2 world, Vec2& local) const {
    Affine2 m = worldMatrix();
    if (m.determinant() == 0) return false;
    local = m.inverse().apply(world);
    return true;
}

bool RectTransform::containsWorld(Vec2 world) const {
    Vec2 l;
    if (!toLocal(world, l)) return false;
    Vec2 s = size();
    // A negative sizeDelta can outweigh the anchor box and make the size negative, so the ends are
    // put in order first. Points on an edge count as inside.
    float x0 = std::min(0.0f, s.x), x1 = std::max(0.0f, s.x);
    float y0 = std::min(0.0f, s.y), y1 = std::max(0.0f, s.y);
    return l.x >= x0 && l.x <= x1 && l.y >= y0 && l.y <= y1;
}

}  // namespace platform
