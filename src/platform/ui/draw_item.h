#pragma once
// One step of a frame's drawing as the draw pass records it: a picture put on the canvas, or
// the start or end of a masked group. It holds everything that decides the step's pixels and
// the canvas rectangle it may touch, so two frames' lists can be compared to find what
// changed (damage.h) and the list can be drawn again inside any rectangle.
#include <SDL_rect.h>

#include <cstddef>
#include <cstdint>

#include "platform/base/color.h"
#include "platform/base/math.h"

struct SDL_Texture;

namespace platform {

class Texture;

struct DrawItem {
    // A picture; the start of a masked group (its fields describe the mask image, drawn
    // alone as the mask's alpha, and `bounds` is the group's visible rectangle); its end.
    enum class Kind : uint8_t { Picture, MaskBegin, MaskEnd };

    Kind kind = Kind::Picture;
    uint64_t key = 0;  // the drawing component's id and the kind: the same step in two frames

    SDL_Texture* texture = nullptr;   // the upload drawn
    const Texture* source = nullptr;  // its picture (the draw pass's white for a solid quad)
    uint64_t upload = 0;              // the upload's serial: new pixels get a new one
    bool opaque = false;              // every pixel of the upload is opaque
    bool live = false;                // its pixels change often: drawn scaled, not from copies
    int width = 0, height = 0;        // the drawn size in whole pixels (0: skewed)
    // Draws left while it is drawn scaled, not from a copy, after its size or tint changed
    // (a tween scaling or fading it would need a new copy every frame). Set by the tracker.
    int settling = 0;
    Affine2 matrix;        // object space to the canvas (y up)
    Rect local;            // the quad in object space
    Color color;           // the tint
    Rect uv;               // texture coordinates, bottom-left origin
    bool clipped = false;  // a RectMask2D or a mask's rectangle clips it
    SDL_Rect clip{};
    SDL_Rect bounds{};  // the canvas pixels it may touch (SDL coordinates: y down), inside its clip
    size_t end = 0;     // MaskBegin: the index of its MaskEnd

    // Drawn from its upload, scaled as it is drawn: repainted whole or not at all, as the
    // renderer samples a scaled picture differently when clipped to a part of it.
    bool drawnScaled() const { return live || settling > 0; }

    // Whether two steps draw the same pixels in the same place.
    bool looksLike(const DrawItem& o) const {
        auto same = [](const SDL_Rect& a, const SDL_Rect& b) {
            return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
        };
        const Affine2 &m = matrix, &n = o.matrix;
        return kind == o.kind && texture == o.texture && source == o.source && upload == o.upload &&
               opaque == o.opaque && live == o.live && m.a == n.a && m.b == n.b && m.c == n.c && m.d == n.d &&
               m.tx == n.tx && m.ty == n.ty && local == o.local && color == o.color && uv == o.uv &&
               clipped == o.clipped && (!clipped || same(clip, o.clip)) && same(bounds, o.bounds);
    }
};

}  // namespace platform
