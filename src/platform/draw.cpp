/*
 * Draws the tree of game objects through an SDL renderer. DrawPass::draw updates the layout, drops
 * stale uploads, clears the output, then walks the scene roots and after them the persistent
 * roots, each parent before its children, so later objects cover earlier ones. Pictures and
 * rendered text both pass through upload, which keeps one SDL copy per source texture, and end in
 * drawQuad. Canvas space has y pointing up while SDL has it pointing down, so vertex and boundsOf
 * flip it.
 */
#include "platform/draw.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "platform/game_object.h"
#include "platform/widgets.h"
#include "platform/world.h"

namespace platform {
namespace {

// Turns a canvas point into an SDL vertex. With a canvas 1920 high, y = 100 becomes 1820.
SDL_Vertex vertex(Vec2 canvasPoint, const Color& c, float u, float v) {
    SDL_Vertex out;
    out.position = {canvasPoint.x, kCanvasSize.y - canvasPoint.y};
    Color32 c32 = c.to32();
    out.color = {c32.r, c32.g, c32.b, c32.a};
    out.tex_coord = {u, v};
    return out;
}

// A quad over a local rectangle of an object (own space, lower-left origin), with texture
// coordinates given bottom-left origin (as textures are stored) and flipped for SDL.
void drawQuad(SDL_Renderer* r, SDL_Texture* tex, const Affine2& m, Rect local, const Color& color,
              Rect uv) {
    Vec2 p0 = m.apply({local.x, local.y});
    Vec2 p1 = m.apply({local.x, local.y + local.height});
    Vec2 p2 = m.apply({local.x + local.width, local.y + local.height});
    Vec2 p3 = m.apply({local.x + local.width, local.y});
    float u0 = uv.x, u1 = uv.x + uv.width;
    // The full rectangle {0, 0, 1, 1} gives v0 = 1 and v1 = 0, so the bottom corners sample the
    // last SDL row.
    float v0 = 1 - uv.y, v1 = 1 - (uv.y + uv.height);   // SDL rows run top-down
    SDL_Vertex v[5] = {vertex(p0, color, u0, v0), vertex(p1, color, u0, v1),
                       vertex(p2, color, u1, v1), vertex(p3, color, u1, v0),
                       vertex((p0 + p2) * 0.5f, color, (u0 + u1) / 2, (v0 + v1) / 2)};
    if (m.b == 0 && m.c == 0) {
        // Two triangles sharing the diagonal p0 to p2. The centre vertex is not needed, so only
        // four vertices are passed.
        const int idx[6] = {0, 1, 2, 0, 2, 3};
        SDL_RenderGeometry(r, tex, v, 4, idx, 6);
    } else {
        // Turned quads as a fan about the centre: SDL's software renderer copies a pair of
        // triangles that covers an upright rectangle as a plain (unturned) picture.
        const int idx[12] = {4, 0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0};
        SDL_RenderGeometry(r, tex, v, 5, idx, 12);
    }
}

struct Clip {
    bool on = false;
    SDL_Rect rect{};
};

SDL_Rect boundsOf(const GameObject& o) {
    Vec2 c[4];
    o.rect().worldCorners(c);
    float minX = c[0].x, maxX = c[0].x, minY = c[0].y, maxY = c[0].y;
    for (auto& p : c) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    int x0 = static_cast<int>(std::floor(minX)), x1 = static_cast<int>(std::ceil(maxX));
    int top = static_cast<int>(std::floor(kCanvasSize.y - maxY));
    int bottom = static_cast<int>(std::ceil(kCanvasSize.y - minY));
    return {x0, top, x1 - x0, bottom - top};
}

}  // namespace

DrawPass::DrawPass(SDL_Renderer* renderer) : renderer_(renderer) {}

DrawPass::~DrawPass() {
    for (auto& [k, c] : cache_)
        if (c.texture) SDL_DestroyTexture(c.texture);
}

// Returns the SDL copy of a texture, making it again when the version has changed; null when there
// is no texture or SDL cannot create one. The cache is keyed by address, and a new Texture may get
// the address of a dead one, so the weak pointer must also lock to this same object.
SDL_Texture* DrawPass::upload(const std::shared_ptr<Texture>& t) {
    if (!t) return nullptr;
    auto it = cache_.find(t.get());
    if (it != cache_.end() && it->second.source.lock() == t && it->second.version == t->version() &&
        it->second.texture)
        return it->second.texture;
    if (it != cache_.end() && it->second.texture) {
        SDL_DestroyTexture(it->second.texture);
        // If the creation below fails, this entry stays in the cache. A pointer left here would be
        // destroyed a second time later.
        it->second.texture = nullptr;
    }
    Uint32 fmt = t->format() == Texture::RGBA32 ? SDL_PIXELFORMAT_ABGR8888 : SDL_PIXELFORMAT_RGB24;
    SDL_Texture* tex = SDL_CreateTexture(renderer_, fmt, SDL_TEXTUREACCESS_STATIC, t->width(), t->height());
    if (!tex) return nullptr;
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    // Rows are stored bottom first; SDL wants them top first.
    int stride = t->stride();
    std::vector<uint8_t> flipped(static_cast<size_t>(stride) * t->height());
    auto src = t->data();
    // With a height of 4, stored row 0 goes to row 3 and row 3 to row 0.
    for (int y = 0; y < t->height(); ++y)
        std::copy_n(src.data() + static_cast<size_t>(y) * stride, stride,
                    flipped.data() + static_cast<size_t>(t->height() - 1 - y) * stride);
    SDL_UpdateTexture(tex, nullptr, flipped.data(), stride);
    // The cache owns the SDL texture but holds the source only weakly, so caching does not keep a
    // Texture alive.
    cache_[t.get()] = Cached{t, t->version(), tex};
    return tex;
}

void DrawPass::drawText(Text& text) {
    if (text.text.empty() || text.color.a <= 0) return;
    RenderedText r = text.render();
    SDL_Texture* tex = upload(r.texture);
    if (!tex) return;
    Vec2 s = text.rect().size();
    // White leaves the colours of the rendered picture unchanged.
    drawQuad(renderer_, tex, text.rect().worldMatrix(), {0, 0, s.x, s.y}, Color::white(), {0, 0, 1, 1});
}

void DrawPass::draw() {
    updateLayout();
    // Drop uploads of textures nobody holds any more.
    for (auto it = cache_.begin(); it != cache_.end();) {
        if (it->second.source.expired()) {
            if (it->second.texture) SDL_DestroyTexture(it->second.texture);
            // erase returns the next entry, so the iterator is advanced by hand only when the
            // entry is kept.
            it = cache_.erase(it);
        } else {
            ++it;
        }
    }
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_RenderClear(renderer_);

    // A stack of clips, one more for each enclosing mask. The first entry is off and never popped,
    // so back() is valid throughout the walk.
    std::vector<Clip> clips{Clip{}};
    std::function<void(GameObject&)> walk = [&](GameObject& o) {
        // Returning before the child loop hides the whole subtree of an inactive object.
        if (!o.activeSelf()) return;
        bool masked = false;
        if (auto* m = o.getComponent<RectMask2D>(); m && m->enabled()) {
            SDL_Rect b = boundsOf(o);
            Clip c{true, b};
            // A nested mask can only narrow the outer one: x from 0 to 100 outside and 50 to 150
            // inside leaves 50 to 100.
            if (clips.back().on) SDL_IntersectRect(&clips.back().rect, &b, &c.rect);
            clips.push_back(c);
            masked = true;
        }
        const Clip& clip = clips.back();
        // Set again for each object, because a masked sibling drawn earlier may have left its
        // narrower clip on the renderer.
        SDL_RenderSetClipRect(renderer_, clip.on ? &clip.rect : nullptr);
        Affine2 m = o.rect().worldMatrix();
        Vec2 s = o.rect().size();
        Rect full{0, 0, s.x, s.y};
        for (auto& comp : o.components()) {
            if (!comp->enabled()) continue;
            if (auto* img = dynamic_cast<Image*>(comp.get())) {
                SDL_Texture* tex = img->sprite ? upload(img->sprite->texture) : nullptr;
                // A sprite whose upload fails is skipped. An image without a sprite goes on with a
                // null texture and draws as a plain coloured rectangle.
                if (img->sprite && !tex) continue;
                Rect uv{0, 0, 1, 1};
                Rect area = full;
                if (img->sprite && img->sprite->texture) {
                    auto& t = *img->sprite->texture;
                    Rect sr = img->sprite->rect;
                    // From pixels to fractions of the texture: x = 64 in a texture 256 wide gives
                    // 0.25.
                    uv = {sr.x / t.width(), sr.y / t.height(), sr.width / t.width(), sr.height / t.height()};
                    // Fits the sprite inside the object and centres it. A 200 x 100 sprite has ar
                    // = 2: in a 100 x 100 object it becomes 100 x 50 at y = 25. In a 300 x 100
                    // object the height of 150 is too much, so it becomes 200 x 100 at x = 50.
                    if (img->preserveAspect && sr.height > 0 && s.y != 0) {
                        float ar = sr.width / sr.height;
                        float w = s.x, h = s.x / ar;
                        if (std::fabs(h) > std::fabs(s.y)) {
                            h = s.y;
                            w = s.y * ar;
                        }
                        area = {(s.x - w) / 2, (s.y - h) / 2, w, h};
                    }
                }
                drawQuad(renderer_, tex, m, area, img->color, uv);
            } else if (auto* raw = dynamic_cast<RawImage*>(comp.get())) {
                SDL_Texture* tex = raw->texture ? upload(raw->texture) : nullptr;
                if (raw->texture && !tex) continue;
                drawQuad(renderer_, tex, m, full, raw->color, raw->uvRect);
            } else if (auto* text = dynamic_cast<Text*>(comp.get())) {
                drawText(*text);
            }
        }
        for (size_t i = 0; i < o.childCount(); ++i) walk(o.child(i));
        // Popped only after the children, so the mask covers the whole subtree and the next
        // sibling gets the outer clip back.
        if (masked) clips.pop_back();
    };
    for (auto& r : World::get().sceneRoots()) walk(*r);
    for (auto& r : World::get().persistentRoots()) walk(*r);
    SDL_RenderSetClipRect(renderer_, nullptr);
}

}  // namespace platform
