/*
 * Moves a content object under a viewport so that a chosen item comes to rest at the centre.
 * Dragging shifts the content directly, and its end picks an item and starts a snap, which
 * update() plays out over snapTime. Item indexes count active children that are not being
 * destroyed, so they shift when a child is hidden. Positions are measured from the laid-out
 * rectangles, which is why layout is updated before a snap or jump is computed.
 */
#include "platform/ui/scroll_list.h"

#include <algorithm>
#include <cmath>

#include "platform/animation/ease.h"
#include "platform/core/game_object.h"
#include "platform/core/time.h"

namespace platform {

void ScrollList::declare(Fields& f) {
    Component::declare(f);
    f.bind("content", content);
    f.bind("horizontal", horizontal);
    f.bind("snapTime", snapTime);
    f.bind("dragThreshold", dragThreshold);
    f.bind("keepInside", keepInside);
}

int ScrollList::itemCount() const {
    GameObject* c = content.get();
    if (!c) return 0;
    int n = 0;
    for (size_t i = 0; i < c->childCount(); ++i)
        if (c->child(i).activeSelf() && !c->child(i).isDestroying()) ++n;
    return n;
}

// Skips the same children as itemCount(), so 0 to itemCount() - 1 are the valid indexes; others
// give null.
GameObject* ScrollList::item(int index) const {
    GameObject* c = content.get();
    if (!c || index < 0) return nullptr;
    int n = 0;
    for (size_t i = 0; i < c->childCount(); ++i) {
        GameObject& ch = c->child(i);
        if (!ch.activeSelf() || ch.isDestroying()) continue;
        if (n++ == index) return &ch;
    }
    return nullptr;
}

void ScrollList::addItem(GameObject& it) {
    GameObject* c = content.get();
    if (!c) return;
    if (it.parent() != c) it.setParent(c);
    else it.setAsLastSibling();
}

// Signed distance of the item's centre from the viewport's, along the scroll axis: in a viewport
// 300 wide, a centre at x = 350 gives 200. A missing item gives 0.
float ScrollList::offsetOf(int index) const {
    GameObject* it = item(index);
    if (!it) return 0;
    Vec2 s = it->rect().size();
    Vec2 world = it->rect().worldMatrix().apply(s * 0.5f);
    Vec2 local;
    if (!rect().toLocal(world, local)) return 0;
    Vec2 vs = rect().size();
    return horizontal ? local.x - vs.x * 0.5f : local.y - vs.y * 0.5f;
}

int ScrollList::nearest() const {
    int best = 0;
    float bestDist = INFINITY;
    for (int i = 0; i < itemCount(); ++i) {
        float d = std::fabs(offsetOf(i));
        if (d < bestDist) {
            bestDist = d;
            best = i;
        }
    }
    return best;
}

// Returns how far to move the content, not where to put it. With keepInside the item may stop
// short of the centre.
float ScrollList::snapMovement(int index) const {
    const float wanted = -offsetOf(index);
    GameObject* c = content.get();
    if (!keepInside || !c) return wanted;
    Vec2 corners[4];
    c->rect().worldCorners(corners);
    Vec2 a, b;
    if (!rect().toLocal(corners[0], a) || !rect().toLocal(corners[2], b)) return wanted;
    const float lo = horizontal ? std::min(a.x, b.x) : std::min(a.y, b.y);
    const float hi = horizontal ? std::max(a.x, b.x) : std::max(a.y, b.y);
    const float view = horizontal ? rect().size().x : rect().size().y;
    // Shorter than the viewport: centred. Longer: its ends stay at or beyond the viewport's.
    if (hi - lo <= view) return (view - lo - hi) * 0.5f;
    // Content from 0 to 900 in a viewport of 300 may move by -600 to 0, so a first item that wants
    // +100 stays put.
    return std::clamp(wanted, view - hi, -lo);
}

void ScrollList::moveContent(float delta) {
    GameObject* c = content.get();
    if (!c) return;
    if (horizontal) c->rect().anchoredPosition.x += delta;
    else c->rect().anchoredPosition.y += delta;
}

void ScrollList::snapTo(int index) {
    updateLayout();
    int n = itemCount();
    if (n > 0) index = std::clamp(index, 0, n - 1);
    snapTarget_ = index;
    snapFrom_ = 0;
    // With no items the snap still runs, over no distance, and update() ends it with onSnapEnd.
    snapTo_ = n > 0 ? snapMovement(index) : 0;
    snapApplied_ = 0;
    snapElapsed_ = 0;
    snapping_ = true;
}

// Unlike snapTo(), takes effect at once and does not invoke onSnapEnd.
void ScrollList::jumpTo(int index) {
    updateLayout();
    int n = itemCount();
    if (n == 0) return;
    index = std::clamp(index, 0, n - 1);
    moveContent(snapMovement(index));
    current_ = index;
    snapping_ = false;
}

void ScrollList::update() {
    if (!snapping_ || dragging_) return;
    snapElapsed_ += Time::unscaledDeltaTime();
    float t = snapTime <= 0 ? 1.0f : std::min(1.0f, snapElapsed_ / snapTime);
    float want = snapTo_ * ease::outCubic(t);
    // Moves by the difference from what was already applied: if want goes from -150 to -200, the
    // content moves by -50.
    moveContent(want - snapApplied_);
    snapApplied_ = want;
    if (t >= 1) {
        // The state is settled before the callback, so a handler may start another snap without it
        // being overwritten.
        snapping_ = false;
        current_ = snapTarget_;
        onSnapEnd.invoke();
    }
}

void ScrollList::onBeginDrag(const PointerEvent&) {
    // Cancels a running snap without onSnapEnd; current_ still names the last item reached, and
    // the flick test counts from there.
    snapping_ = false;
    dragging_ = true;
    dragStartIndex_ = current_;
    dragStartOffset_ = 0;
}

void ScrollList::onDrag(const PointerEvent& e) {
    float d = horizontal ? e.delta.x : e.delta.y;
    dragStartOffset_ += d;
    moveContent(d);
}

void ScrollList::onEndDrag(const PointerEvent&) {
    dragging_ = false;
    updateLayout();
    int n = nearest();
    GameObject* it = item(dragStartIndex_);
    float itemSize = it ? (horizontal ? it->rect().width() : it->rect().height()) : 100;
    // Applies when the start item is still nearest: with items 200 wide, a net drag of more than
    // 30 moves on by one.
    if (n == dragStartIndex_ && std::fabs(dragStartOffset_) > itemSize * 0.15f) {
        // A flick: content moved left (negative) shows the next item.
        bool forward = horizontal ? dragStartOffset_ < 0 : dragStartOffset_ > 0;
        n = dragStartIndex_ + (forward ? 1 : -1);
    }
    // The index may be one past either end here; snapTo() clamps it.
    snapTo(n);
}

}  // namespace platform
