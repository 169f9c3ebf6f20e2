/*
 * Turns queued pointer events into press, drag and click calls on components. The queue functions
 * store positions, and process() replays them in order against one shared pointer state. A press
 * finds the click, drag and down receivers from the object that was hit; later moves and the
 * release go to those same receivers, held as Refs and checked for null before use. The down and
 * up flags last from one process() to the next, so both can be set in the same frame.
 */
#include "platform/ui/input.h"

#include <cmath>
#include <functional>

#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/ui/pointer.h"
#include "platform/ui/widgets.h"

namespace platform {
namespace {

struct QueuedEvent {
    enum Kind { Press, Move, Release } kind;
    Vec2 pos;
};

struct PointerState {
    std::vector<QueuedEvent> queue;
    bool down = false, up = false, held = false;
    Vec2 pos;
    Vec2 pressPos;
    Ref<Component> pressReceiver;  // click receiver at press
    Ref<Component> downHandler;
    Ref<Component> dragReceiver;
    bool dragging = false;
};
PointerState& ps() {
    static PointerState s;
    return s;
}

// Walks from the object up through its parents and returns the first active, enabled component
// that implements H, or null. A null start is allowed, so a missed hit test can be passed straight
// in.
template <class H>
Component* receiverFrom(GameObject* o) {
    for (; o; o = o->parent())
        for (auto& c : o->components())
            if (c->isActiveAndEnabled() && dynamic_cast<H*>(c.get())) return c.get();
    return nullptr;
}

// A point outside an ancestor's rectangle is rejected when that ancestor has an enabled mask. The
// walk starts at the parent, so a mask on the object itself does not clip it.
bool insideMasks(const GameObject& o, Vec2 p) {
    for (const GameObject* a = o.parent(); a; a = a->parent()) {
        if (a->rect().containsWorld(p)) continue;
        if (auto* m = a->getComponent<RectMask2D>(); m && m->enabled()) return false;
        if (auto* m = a->getComponent<Mask>(); m && m->enabled()) return false;
    }
    return true;
}

}  // namespace

float Input::dragThreshold = 10;

bool Input::pointerDown() { return ps().down; }
bool Input::pointerUp() { return ps().up; }
bool Input::pointerHeld() { return ps().held; }
Vec2 Input::pointerPosition() { return ps().pos; }
void Input::queuePress(Vec2 p) { ps().queue.push_back({QueuedEvent::Press, p}); }
void Input::queueMove(Vec2 p) { ps().queue.push_back({QueuedEvent::Move, p}); }
void Input::queueRelease(Vec2 p) { ps().queue.push_back({QueuedEvent::Release, p}); }

// Also drops events still queued and a press in progress, without sending onPointerUp or
// onEndDrag; dragThreshold keeps its value.
void Input::reset() { ps() = PointerState{}; }

GameObject* hitTest(Vec2 p) {
    // Rectangles are read below, so pending layout has to be applied first.
    updateLayout();
    GameObject* top = nullptr;
    // Drawing order: later is on top, so the last hit wins.
    World::get().forEachActive([&](GameObject& o) {
        for (auto& c : o.components()) {
            auto* g = dynamic_cast<Graphic*>(c.get());
            if (!g || !g->enabled() || !g->raycastTarget) continue;
            if (o.rect().containsWorld(p) && insideMasks(o, p)) top = &o;
        }
    });
    return top;
}

Component* clickReceiverAt(Vec2 p) { return receiverFrom<PointerClickHandler>(hitTest(p)); }

Vec2 centerOf(const GameObject& o) {
    Vec2 s = o.rect().size();
    return o.rect().worldMatrix().apply(s * 0.5f);
}

// Tests the centre point alone: an object whose centre is covered by an unrelated raycast target
// fails even when its edges are free.
bool isHitTestable(const GameObject& o) {
    if (!o.activeInHierarchy()) return false;
    Vec2 c = centerOf(o);
    GameObject* hit = hitTest(c);
    if (!hit) return false;
    if (hit->isChildOf(o)) return true;
    Component* r = receiverFrom<PointerClickHandler>(hit);
    return r && r->gameObject().isChildOf(o);
}

void Input::process() {
    auto& s = ps();
    s.down = s.up = false;
    // The batch is taken out before dispatch, so events queued by a handler wait for the next
    // process().
    auto events = std::move(s.queue);
    s.queue.clear();
    for (auto& e : events) {
        Vec2 prev = s.pos;
        s.pos = e.pos;
        switch (e.kind) {
            case QueuedEvent::Press: {
                s.down = true;
                s.held = true;
                s.pressPos = e.pos;
                s.dragging = false;
                GameObject* hit = hitTest(e.pos);
                s.pressReceiver = Ref<Component>(receiverFrom<PointerClickHandler>(hit));
                s.dragReceiver = Ref<Component>(receiverFrom<DragHandler>(hit));
                s.downHandler = Ref<Component>(receiverFrom<PointerDownHandler>(hit));
                if (auto* d = dynamic_cast<PointerDownHandler*>(s.downHandler.get()))
                    d->onPointerDown({e.pos, e.pos, {}});
                break;
            }
            case QueuedEvent::Move: {
                // Without a press a move just updates the position.
                if (!s.held) break;
                PointerEvent pe{e.pos, s.pressPos, e.pos - prev};
                // The distance must exceed the threshold: at 10, a move of exactly 10 is still a
                // press. Without a drag receiver the press stays a possible click however far it
                // moves.
                if (!s.dragging && (e.pos - s.pressPos).length() > dragThreshold && s.dragReceiver) {
                    s.dragging = true;
                    s.pressReceiver.reset();  // a drag is not a tap
                    if (auto* d = dynamic_cast<DragHandler*>(s.dragReceiver.get())) {
                        d->onBeginDrag(pe);
                        // Steps below the threshold were not reported. For a press at x = 100 with
                        // moves to 106 and 112, this step is 6 but the first onDrag gets 12, so
                        // the content catches up with the pointer.
                        pe.delta = e.pos - s.pressPos;  // the whole way so far
                        d->onDrag(pe);
                    }
                } else if (s.dragging) {
                    if (auto* d = dynamic_cast<DragHandler*>(s.dragReceiver.get())) d->onDrag(pe);
                }
                break;
            }
            case QueuedEvent::Release: {
                // A release with no press before it leaves the up flag unset and calls no handler.
                if (!s.held) break;
                s.up = true;
                s.held = false;
                PointerEvent pe{e.pos, s.pressPos, e.pos - prev};
                if (auto* d = dynamic_cast<PointerDownHandler*>(s.downHandler.get())) d->onPointerUp(pe);
                if (s.dragging) {
                    // The release may lie beyond the last move, so the remaining distance is sent
                    // as a drag before the drag ends.
                    if (e.pos != prev)
                        if (auto* d = dynamic_cast<DragHandler*>(s.dragReceiver.get())) d->onDrag(pe);
                    if (auto* d = dynamic_cast<DragHandler*>(s.dragReceiver.get())) d->onEndDrag(pe);
                } else if (Component* pressed = s.pressReceiver.get()) {
                    // The hit test runs again after onPointerUp, so a click needs the same
                    // component to be the receiver at the release too.
                    Component* now = receiverFrom<PointerClickHandler>(hitTest(e.pos));
                    if (now == pressed)
                        if (auto* h = dynamic_cast<PointerClickHandler*>(pressed)) h->onPointerClick(pe);
                }
                s.pressReceiver.reset();
                s.dragReceiver.reset();
                s.downHandler.reset();
                s.dragging = false;
                break;
            }
        }
    }
}

}  // namespace platform
