#pragma once
// What changed on the canvas since the last drawn frame. The tracker keeps the last frame's
// draw list; given this frame's, it names the rectangles whose pixels may differ: where a
// step appeared, disappeared or drew differently (both where it was and where it is now).
// The whole canvas when nothing was drawn before, after invalidate(), when steps that stayed
// changed their order, or when the changed rectangles cover most of the canvas anyway.
#include <SDL_rect.h>

#include <vector>

#include "platform/core/rect_transform.h"
#include "platform/ui/draw_item.h"

namespace platform {

// The whole canvas in pixels.
inline SDL_Rect canvasPixels() {
    return {0, 0, static_cast<int>(kCanvasSize.x), static_cast<int>(kCanvasSize.y)};
}

struct Damage {
    bool whole = false;
    std::vector<SDL_Rect> rects;  // disjoint enough; empty (and not whole): nothing changed
    bool none() const { return !whole && rects.empty(); }
};

class DamageTracker {
public:
    // More rectangles than this are drawn as their common bounding rectangle.
    static constexpr size_t kMaxRects = 8;
    // A step whose drawn size or tint changed is drawn scaled for this many draws after.
    static constexpr int kSettleDraws = 8;

    // Compares `items` with the last frame's list and takes them as the new last frame
    // (`items` gets the old list's storage back, to be refilled).
    Damage update(std::vector<DrawItem>& items);
    // The list update() took last.
    const std::vector<DrawItem>& current() const { return last_; }
    // The next update() marks the whole canvas (a new scene, a lost or resized canvas).
    void invalidate() { invalid_ = true; }

private:
    void add(const SDL_Rect& r);
    void changed(const DrawItem& before, const DrawItem& now);
    void follow(const DrawItem& before, DrawItem& now);
    void merge();
    Damage finish();

    std::vector<DrawItem> last_;
    std::vector<SDL_Rect> rects_;
    std::vector<size_t> matched_;
    bool invalid_ = true;
    bool whole_ = false;
};

}  // namespace platform
