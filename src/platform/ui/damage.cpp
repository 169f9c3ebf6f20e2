#include "platform/ui/damage.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_map>

#include "platform/core/rect_transform.h"

namespace platform {
namespace {

SDL_Rect unite(const SDL_Rect& a, const SDL_Rect& b) {
    SDL_Rect u;
    SDL_UnionRect(&a, &b, &u);
    return u;
}

}  // namespace

void DamageTracker::add(const SDL_Rect& r) {
    SDL_Rect canvas = canvasPixels(), in{};
    if (SDL_IntersectRect(&r, &canvas, &in)) rects_.push_back(in);
}

void DamageTracker::changed(const DrawItem& before, const DrawItem& now) {
    add(before.bounds);
    add(now.bounds);
}

void DamageTracker::follow(const DrawItem& before, DrawItem& now) {
    // A size or tint that keeps changing (a tween) would need a new copy every draw; a pixel of
    // jitter in the size (a turning picture) does not count.
    bool resized = std::abs(now.width - before.width) > 1 || std::abs(now.height - before.height) > 1 ||
                   !(now.color == before.color);
    now.settling = resized ? kSettleDraws : std::max(0, before.settling - 1);
    // Settled: drawn from a copy from now on, so repainted whole once.
    if (before.settling > 0 && now.settling == 0) add(now.bounds);
    if (!before.looksLike(now)) changed(before, now);
}

Damage DamageTracker::update(std::vector<DrawItem>& items) {
    rects_.clear();
    whole_ = invalid_;
    invalid_ = false;
    // Matched even for a whole repaint, so every pass sees each step settle alike.
    {
        // Mostly the lists run alike: step by step while the keys agree.
        size_t n = std::min(last_.size(), items.size()), i = 0;
        for (; i < n && last_[i].key == items[i].key; ++i) follow(last_[i], items[i]);
        if (i < last_.size() || i < items.size()) {
            // They part here: the rest is matched by key.
            std::unordered_map<uint64_t, size_t> before;
            for (size_t j = i; j < last_.size(); ++j) before.emplace(last_[j].key, j);
            matched_.assign(last_.size() - i, 0);
            bool any = false;
            size_t previous = 0;
            for (size_t j = i; j < items.size(); ++j) {
                auto f = before.find(items[j].key);
                if (f == before.end()) {
                    add(items[j].bounds);  // appeared
                    continue;
                }
                // Steps that stayed but swapped places may cover each other the other way.
                if (any && f->second < previous) whole_ = true;
                any = true;
                previous = f->second;
                matched_[f->second - i] = 1;
                follow(last_[f->second], items[j]);
            }
            for (size_t j = i; j < last_.size(); ++j)
                if (!matched_[j - i]) add(last_[j].bounds);  // disappeared
        }
    }
    std::swap(last_, items);
    return finish();
}

void DamageTracker::merge() {
    // Overlapping rectangles become one, so no pixel is drawn twice.
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t a = 0; a < rects_.size() && !merged; ++a)
            for (size_t b = a + 1; b < rects_.size(); ++b)
                if (SDL_HasIntersection(&rects_[a], &rects_[b])) {
                    rects_[a] = unite(rects_[a], rects_[b]);
                    rects_.erase(rects_.begin() + static_cast<std::ptrdiff_t>(b));
                    merged = true;
                    break;
                }
    }
}

Damage DamageTracker::finish() {
    Damage d;
    if (whole_) {
        d.whole = true;
        return d;
    }
    merge();
    // A picture drawn scaled straight from its upload samples differently when clipped to a
    // part of it, so it is repainted whole or not at all.
    for (bool grown = true; grown;) {
        grown = false;
        for (const DrawItem& item : last_) {
            if (!item.drawnScaled() || item.bounds.w <= 0 || item.bounds.h <= 0) continue;
            for (const SDL_Rect& r : rects_) {
                SDL_Rect both{};
                if (SDL_IntersectRect(&r, &item.bounds, &both) &&
                    (both.w != item.bounds.w || both.h != item.bounds.h)) {
                    rects_.push_back(item.bounds);
                    grown = true;
                    break;
                }
            }
            if (grown) break;
        }
        if (grown) merge();
    }
    if (rects_.size() > kMaxRects) {
        SDL_Rect all = rects_[0];
        for (const auto& r : rects_) all = unite(all, r);
        rects_.assign(1, all);
    }
    // Most of the canvas changed: one whole redraw is cheaper than the pieces.
    long area = 0;
    for (const auto& r : rects_) area += static_cast<long>(r.w) * r.h;
    if (area * 10 > static_cast<long>(kCanvasSize.x * kCanvasSize.y) * 6) {
        d.whole = true;
        return d;
    }
    d.rects = rects_;
    return d;
}

}  // namespace platform
