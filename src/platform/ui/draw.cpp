#include "platform/ui/draw.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "platform/base/log.h"
#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/ui/widgets.h"

namespace platform {
namespace {

// A canvas coordinate as whole pixels. Scenes and tweens can put an object anywhere, even at
// 1e30 or NaN; such a value is held far outside the canvas (and NaN at 0), so the conversion
// and the sums of edges below stay defined.
int pixel(double v) {
    constexpr double kLimit = 1 << 24;
    if (!(v == v)) return 0;
    return static_cast<int>(std::clamp(v, -kLimit, kLimit));
}

SDL_Vertex vertex(Vec2 canvasPoint, const Color& c, float u, float v) {
    SDL_Vertex out;
    out.position = {canvasPoint.x, kCanvasSize.y - canvasPoint.y};
    Color32 c32 = c.to32();
    out.color = {c32.r, c32.g, c32.b, c32.a};
    out.tex_coord = {u, v};
    return out;
}

// Where an upright (or turned, or mirrored) quad lands: the source rectangle in texture
// pixels, the destination on the canvas (SDL coordinates), the turn and the flips. Quads that
// are skewed (a turned child of a non-uniformly scaled parent) have none and go through
// geometry.
struct Placement {
    SDL_Rect src{};
    SDL_FRect dst{};
    double angle = 0;  // degrees clockwise, as SDL turns
    int flip = SDL_FLIP_NONE;
};

std::optional<Placement> place(SDL_Texture* tex, const Affine2& m, Rect local, Rect uv) {
    float lenX = std::sqrt(m.a * m.a + m.b * m.b), lenY = std::sqrt(m.c * m.c + m.d * m.d);
    float dot = m.a * m.c + m.b * m.d;
    if (!(lenX > 0 && lenY > 0 && std::fabs(dot) <= 1e-4f * lenX * lenY)) return std::nullopt;
    int tw = 1, th = 1;
    SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th);
    Placement p;
    bool mirrored = m.determinant() < 0;
    // Rotation of the x axis (on the canvas, y up); a mirror flips the y axis.
    float angle = std::atan2(m.b, m.a) * 180.0f / 3.14159265f;
    float w = std::fabs(local.width) * lenX, h = std::fabs(local.height) * lenY;
    Vec2 centre = m.apply({local.x + local.width / 2, local.y + local.height / 2});
    p.dst = {centre.x - w / 2, kCanvasSize.y - centre.y - h / 2, w, h};
    // Source rectangle in SDL texture pixels (rows top first), flips for reversed uv.
    float u0 = uv.x, u1 = uv.x + uv.width, v0 = uv.y, v1 = uv.y + uv.height;
    if ((u1 < u0) != (local.width < 0)) p.flip |= SDL_FLIP_HORIZONTAL;
    if ((v1 < v0) != (local.height < 0)) p.flip |= SDL_FLIP_VERTICAL;
    if (mirrored) p.flip ^= SDL_FLIP_VERTICAL;
    float su = std::min(u0, u1), sv = std::max(v0, v1);
    p.src = {pixel(std::round(su * tw)), pixel(std::round((1 - sv) * th)),
             std::max(1, pixel(std::round(std::fabs(u1 - u0) * tw))),
             std::max(1, pixel(std::round(std::fabs(v1 - v0) * th)))};
    p.angle = -angle;
    return p;
}

bool turned(double angle) { return std::fmod(angle, 360.0) != 0; }

// The destination in whole pixels, as the software renderer takes it (truncated).
SDL_Rect whole(const SDL_FRect& r) { return {pixel(r.x), pixel(r.y), pixel(r.w), pixel(r.h)}; }

// The pixels a rectangle covers once turned about its centre, with a margin for the
// renderers' rounding.
SDL_Rect turnedBounds(const SDL_FRect& r, double angle, int margin) {
    float cx = r.x + r.w / 2, cy = r.y + r.h / 2;
    float hw = r.w / 2, hh = r.h / 2;
    if (turned(angle)) {
        double rad = angle * 3.14159265358979 / 180.0;
        float cs = static_cast<float>(std::fabs(std::cos(rad))),
              sn = static_cast<float>(std::fabs(std::sin(rad)));
        float ew = hw * cs + hh * sn, eh = hw * sn + hh * cs;
        hw = ew;
        hh = eh;
    }
    int x0 = pixel(std::floor(cx - hw)) - margin, x1 = pixel(std::ceil(cx + hw)) + margin;
    int y0 = pixel(std::floor(cy - hh)) - margin, y1 = pixel(std::ceil(cy + hh)) + margin;
    return {x0, y0, x1 - x0, y1 - y0};
}

// Skewed quads: geometry with a centre vertex (the software renderer's geometry path breaks
// on large pictures, so only these use it).
void drawGeometry(SDL_Renderer* r, SDL_Texture* tex, const Affine2& m, Rect local, Rect uv) {
    Vec2 p0 = m.apply({local.x, local.y});
    Vec2 p1 = m.apply({local.x, local.y + local.height});
    Vec2 p2 = m.apply({local.x + local.width, local.y + local.height});
    Vec2 p3 = m.apply({local.x + local.width, local.y});
    float u0 = uv.x, u1 = uv.x + uv.width;
    float v0 = 1 - uv.y, v1 = 1 - (uv.y + uv.height);  // SDL rows run top-down
    Color white = Color::white();
    SDL_Vertex v[5] = {vertex(p0, white, u0, v0), vertex(p1, white, u0, v1), vertex(p2, white, u1, v1),
                       vertex(p3, white, u1, v0),
                       vertex((p0 + p2) * 0.5f, white, (u0 + u1) / 2, (v0 + v1) / 2)};
    const int idx[12] = {4, 0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0};
    SDL_RenderGeometry(r, tex, v, 5, idx, 12);
}

// The canvas pixels (SDL coordinates) four canvas points (y up) enclose, grown by a margin.
SDL_Rect pixelsAround(const Vec2 (&c)[4], int margin) {
    float minX = c[0].x, maxX = c[0].x, minY = c[0].y, maxY = c[0].y;
    for (auto& p : c) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    int x0 = pixel(std::floor(minX)) - margin, x1 = pixel(std::ceil(maxX)) + margin;
    int top = pixel(std::floor(kCanvasSize.y - maxY)) - margin;
    int bottom = pixel(std::ceil(kCanvasSize.y - minY)) + margin;
    return {x0, top, x1 - x0, bottom - top};
}

SDL_Rect geometryBounds(const Affine2& m, Rect local) {
    Vec2 c[4] = {m.apply({local.x, local.y}), m.apply({local.x, local.y + local.height}),
                 m.apply({local.x + local.width, local.y + local.height}),
                 m.apply({local.x + local.width, local.y})};
    return pixelsAround(c, 2);
}

uint64_t keyOf(const Object& drawer, DrawItem::Kind kind) {
    return static_cast<uint64_t>(drawer.id()) << 2 | static_cast<uint64_t>(kind);
}

SDL_Rect boundsOf(const GameObject& o) {
    Vec2 c[4];
    o.rect().worldCorners(c);
    return pixelsAround(c, 0);
}

// Staging rows of an upload larger than this are freed after it (a label, a camera frame and
// the avatar panel stay below; a full-screen picture is above).
constexpr size_t kKeptStagingBytes = size_t(4) << 20;

}  // namespace

DrawPass::DrawPass(SDL_Renderer* renderer) : renderer_(renderer), scaled_(renderer) {
    // layer * mask alpha, and a premultiplied layer over the canvas.
    multiplyByAlpha_ =
        SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_ZERO, SDL_BLENDFACTOR_SRC_ALPHA, SDL_BLENDOPERATION_ADD,
                                   SDL_BLENDFACTOR_ZERO, SDL_BLENDFACTOR_SRC_ALPHA, SDL_BLENDOPERATION_ADD);
    premultipliedOver_ = SDL_ComposeCustomBlendMode(
        SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD, SDL_BLENDFACTOR_ONE,
        SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD);
    SDL_RendererInfo info{};
    if (renderer_ && SDL_GetRendererInfo(renderer_, &info) == 0)
        software_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    if (!renderer_ || !SDL_RenderTargetSupported(renderer_)) {
        log("Draw pass: the renderer has no render targets; masks are not applied");
        software_ = false;
        return;
    }
    SDL_Texture* probe =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_TARGET, 1, 1);
    bool custom = probe && SDL_SetTextureBlendMode(probe, multiplyByAlpha_) == 0 &&
                  SDL_SetTextureBlendMode(probe, premultipliedOver_) == 0;
    if (probe) SDL_DestroyTexture(probe);
    maskComposition_ = custom ? MaskComposition::Gpu : MaskComposition::Cpu;
}

DrawPass::~DrawPass() {
    for (auto& [k, c] : cache_)
        if (c.texture) SDL_DestroyTexture(c.texture);
    for (auto& l : layers_)
        if (l.target) SDL_DestroyTexture(l.target);
    for (auto& [k, c] : composed_)
        if (c.texture) SDL_DestroyTexture(c.texture);
    if (maskAlpha_) SDL_DestroyTexture(maskAlpha_);
}

UploadedTexture DrawPass::upload(const std::shared_ptr<Texture>& t) {
    if (!t) {
        if (!white_) {
            white_ = std::make_shared<Texture>(1, 1);
            white_->setPixel(0, 0, Color32{255, 255, 255, 255});
            white_->apply();
        }
        return upload(white_);
    }
    int w = t->width(), h = t->height(), bpp = t->bytesPerPixel();
    auto it = cache_.find(t.get());
    bool same = it != cache_.end() && it->second.source.lock() == t && it->second.texture;
    if (same && it->second.version == t->version())
        return {it->second.texture, it->second.opaque, it->second.serial, it->second.live};
    // The copies at drawn sizes were of the old pixels.
    scaled_.dropPicture(t.get());
    // A changed picture of the same size (a revealing label, a camera frame) is updated in
    // place; anything else gets a new texture.
    SDL_Texture* tex = nullptr;
    bool live = false;
    if (same && it->second.width == w && it->second.height == h) {
        tex = it->second.texture;
        live = true;
    } else if (it != cache_.end() && it->second.texture) SDL_DestroyTexture(it->second.texture);
    if (!tex) {
        // Always RGBA: the software renderer mishandles 24-bit sources in some paths.
        tex = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, w, h);
        if (!tex) {
            if (it != cache_.end()) cache_.erase(it);
            return {};
        }
        SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
        // Nearest sampling on every renderer: the software one's smooth scaling of blended
        // pictures loses parts of them, and both targets must draw the same pixels.
        SDL_SetTextureScaleMode(tex, SDL_ScaleModeNearest);
    }
    // Rows are stored bottom first; SDL wants them top first.
    upload_.resize(static_cast<size_t>(w) * h * 4);
    auto src = std::as_const(*t).data();  // reading: a picture from a file stays its file's
    bool opaque = true;
    for (int y = 0; y < h; ++y) {
        const uint8_t* in = src.data() + static_cast<size_t>(y) * t->stride();
        uint8_t* out = upload_.data() + static_cast<size_t>(h - 1 - y) * w * 4;
        if (bpp == 4) {
            std::copy_n(in, static_cast<size_t>(w) * 4, out);
            for (int x = 0; x < w && opaque; ++x) opaque = in[x * 4 + 3] == 255;
        } else {
            for (int x = 0; x < w; ++x) {
                out[x * 4] = in[x * 3];
                out[x * 4 + 1] = in[x * 3 + 1];
                out[x * 4 + 2] = in[x * 3 + 2];
                out[x * 4 + 3] = 255;
            }
        }
    }
    SDL_UpdateTexture(tex, nullptr, upload_.data(), w * 4);
    uint64_t serial = ++uploads_;
    cache_[t.get()] = Cached{t, t->version(), serial, tex, w, h, opaque, live};
    // The renderer has the pixels now; a picture from a file decodes them again if read. Large
    // staging rows go too: such pictures are uploaded once a scene, not every frame.
    t->releasePixels();
    if (upload_.size() > kKeptStagingBytes) std::vector<uint8_t>().swap(upload_);
    return {tex, opaque, serial, live};
}

// ---- The list of a frame ----

void DrawPass::addQuad(DrawItem::Kind kind, uint64_t key, UploadedTexture up, const Texture* source,
                       const Affine2& m, Rect local, const Color& color, Rect uv) {
    DrawItem item;
    item.kind = kind;
    item.key = key;
    item.texture = up.texture;
    item.source = source;
    item.upload = up.serial;
    item.opaque = up.opaque;
    item.live = up.live;
    item.matrix = m;
    item.local = local;
    item.color = color;
    item.uv = uv;
    const Clip& c = clips_.back();
    item.clipped = c.on;
    item.clip = c.rect;
    SDL_Rect b{};
    if (color.to32().a == 0) {
        b = {};  // draws nothing
    } else if (auto p = place(up.texture, m, local, uv)) {
        SDL_Rect d = whole(p->dst);
        item.width = d.w;
        item.height = d.h;
        if (software_) {
            b = turned(p->angle) ? turnedBounds({float(d.x), float(d.y), float(d.w), float(d.h)}, p->angle, 2)
                                 : d;
        } else {
            b = turnedBounds(p->dst, p->angle, 2);
        }
    } else {
        b = geometryBounds(m, local);
    }
    const SDL_Rect canvas = canvasPixels();
    if (!SDL_IntersectRect(&b, &canvas, &item.bounds)) item.bounds = {};
    if (c.on && !SDL_IntersectRect(&item.bounds, &c.rect, &item.bounds)) item.bounds = {};
    items_.push_back(item);
}

void DrawPass::addText(Text& text) {
    if (text.text.empty() || text.color.a <= 0) return;
    RenderedText r = text.render();
    UploadedTexture tex = upload(r.texture);
    if (!tex.texture) return;
    Vec2 s = text.rect().size();
    addQuad(DrawItem::Kind::Picture, keyOf(text, DrawItem::Kind::Picture), tex, r.texture.get(),
            text.rect().worldMatrix(), {0, 0, s.x, s.y}, Color::white(), {0, 0, 1, 1});
}

void DrawPass::addImage(DrawItem::Kind kind, const Image& img, const GameObject& o) {
    const std::shared_ptr<Texture>& picture = img.sprite ? img.sprite->texture : nullptr;
    UploadedTexture tex = upload(picture);
    if (!tex.texture) return;
    Vec2 s = o.rect().size();
    Rect uv{0, 0, 1, 1};
    Rect area{0, 0, s.x, s.y};
    if (img.sprite && img.sprite->texture) {
        auto& t = *img.sprite->texture;
        Rect sr = img.sprite->rect;
        uv = {sr.x / t.width(), sr.y / t.height(), sr.width / t.width(), sr.height / t.height()};
        if (img.preserveAspect && sr.height > 0 && s.y != 0) {
            float ar = sr.width / sr.height;
            float w = s.x, h = s.x / ar;
            if (std::fabs(h) > std::fabs(s.y)) {
                h = s.y;
                w = s.y * ar;
            }
            area = {(s.x - w) / 2, (s.y - h) / 2, w, h};
        }
    }
    addQuad(kind, keyOf(img, kind), tex, picture ? picture.get() : white_.get(), o.rect().worldMatrix(), area,
            img.color, uv);
}

bool DrawPass::makeLayers() {
    if (layers_.size() <= depth_) layers_.resize(depth_ + 1);
    int cw = static_cast<int>(kCanvasSize.x), ch = static_cast<int>(kCanvasSize.y);
    auto target = [&] {
        SDL_Texture* t =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_TARGET, cw, ch);
        if (t) SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        return t;
    };
    if (!layers_[depth_].target) layers_[depth_].target = target();
    if (!maskAlpha_) maskAlpha_ = target();
    if (layers_[depth_].target && maskAlpha_) return true;
    log(std::string("Draw pass: no layer for a mask (") + SDL_GetError() + "); drawing unmasked");
    maskComposition_ = MaskComposition::None;
    return false;
}

void DrawPass::collect(GameObject& o) {
    if (!o.activeSelf()) return;
    bool clipped = false;
    if (auto* m = o.getComponent<RectMask2D>(); m && m->enabled()) {
        SDL_Rect b = boundsOf(o);
        Clip c{true, b};
        if (clips_.back().on) SDL_IntersectRect(&clips_.back().rect, &b, &c.rect);
        clips_.push_back(c);
        clipped = true;
    }
    const Image* maskImage = nullptr;
    bool hideMaskImage = false;
    if (auto* mask = o.getComponent<Mask>();
        mask && mask->enabled() && maskComposition_ != MaskComposition::None)
        if (auto* img = o.getComponent<Image>(); img && img->enabled()) {
            maskImage = img;
            hideMaskImage = !mask->showMaskGraphic;
        }
    Affine2 m = o.rect().worldMatrix();
    Vec2 s = o.rect().size();
    for (auto& comp : o.components()) {
        if (!comp->enabled()) continue;
        if (auto* img = dynamic_cast<Image*>(comp.get())) {
            if (img != maskImage || !hideMaskImage) addImage(DrawItem::Kind::Picture, *img, o);
        } else if (auto* raw = dynamic_cast<RawImage*>(comp.get())) {
            UploadedTexture tex = upload(raw->texture);
            if (!tex.texture) continue;
            addQuad(DrawItem::Kind::Picture, keyOf(*raw, DrawItem::Kind::Picture), tex, raw->texture.get(), m,
                    {0, 0, s.x, s.y}, raw->color, raw->uvRect);
        } else if (auto* text = dynamic_cast<Text*>(comp.get())) {
            addText(*text);
        }
    }
    if (maskImage && makeLayers()) {
        // Only the mask's bounding box (inside the canvas and the current clip) can show.
        SDL_Rect b = boundsOf(o);
        const SDL_Rect canvas = canvasPixels();
        SDL_Rect visible{};
        if (clips_.back().on && !SDL_IntersectRect(&b, &clips_.back().rect, &b)) b = {};
        if (SDL_IntersectRect(&b, &canvas, &visible)) {
            size_t begin = items_.size();
            addImage(DrawItem::Kind::MaskBegin, *maskImage, o);
            if (items_.size() > begin) {
                // The group's rectangle is what it covers; its steps are clipped to it.
                items_[begin].bounds = visible;
                clips_.push_back({true, visible});
                ++depth_;
                for (size_t i = 0; i < o.childCount(); ++i) collect(o.child(i));
                --depth_;
                clips_.pop_back();
                DrawItem end;
                end.kind = DrawItem::Kind::MaskEnd;
                end.key = keyOf(*maskImage, DrawItem::Kind::MaskEnd);
                items_[begin].end = items_.size();
                items_.push_back(end);
            }
        }
    } else {
        for (size_t i = 0; i < o.childCount(); ++i) collect(o.child(i));
    }
    if (clipped) clips_.pop_back();
}

// ---- Drawing a list inside a rectangle ----

void DrawPass::setClip(const SDL_Rect& r) { SDL_RenderSetClipRect(renderer_, &r); }

void DrawPass::clearRect(const SDL_Rect& r, uint8_t alpha) {
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, alpha);
    SDL_RenderFillRect(renderer_, &r);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

void DrawPass::drawQuad(const DrawItem& item) {
    Color32 c = item.color.to32();
    if (c.a == 0) return;
    SDL_Texture* tex = item.texture;
    auto p = place(tex, item.matrix, item.local, item.uv);
    if (!p) {
        SDL_SetTextureBlendMode(tex, item.opaque && c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_SetTextureColorMod(tex, c.r, c.g, c.b);
        SDL_SetTextureAlphaMod(tex, c.a);
        drawGeometry(renderer_, tex, item.matrix, item.local, item.uv);
        return;
    }
    SDL_FRect dst = p->dst;
    SDL_Rect src = p->src;
    Color32 mod = c;
    if (software_) {
        // Drawn at 1:1 from a copy at the drawn size with the tint in it, where the picture
        // would be scaled or tinted; not while its pixels, size or tint keep changing, where a
        // copy would be made for every frame.
        SDL_Rect d = whole(dst);
        bool plain = d.w == src.w && d.h == src.h && c.r == 255 && c.g == 255 && c.b == 255 && c.a == 255;
        if (!plain && !item.drawnScaled() && d.w > 0 && d.h > 0)
            if (SDL_Texture* copy = scaled_.get({item.source, item.upload, src, d.w, d.h, c}, tex)) {
                tex = copy;
                src = {0, 0, d.w, d.h};
                mod = {255, 255, 255, 255};
            }
        dst = {float(d.x), float(d.y), float(d.w), float(d.h)};
    }
    // Opaque pictures at full alpha are copied, not blended (much faster in software).
    SDL_SetTextureBlendMode(tex, item.opaque && c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetTextureColorMod(tex, mod.r, mod.g, mod.b);
    SDL_SetTextureAlphaMod(tex, mod.a);
    SDL_RenderCopyExF(renderer_, tex, &src, &dst, p->angle, nullptr, static_cast<SDL_RendererFlip>(p->flip));
}

void DrawPass::drawItem(const DrawItem& item, const SDL_Rect& area) {
    // Clipped to its own rectangle (inside its clip) in every frame, whole or in parts, so a
    // pixel is drawn the same either way.
    SDL_Rect r{};
    if (!SDL_IntersectRect(&item.bounds, &area, &r)) return;
    setClip(r);
    drawQuad(item);
}

void DrawPass::replay(size_t from, size_t to, const SDL_Rect& area) {
    const auto& items = damage_.current();
    for (size_t i = from; i < to; ++i) {
        const DrawItem& item = items[i];
        if (item.kind == DrawItem::Kind::Picture) {
            drawItem(item, area);
        } else if (item.kind == DrawItem::Kind::MaskBegin) {
            if (maskComposition_ == MaskComposition::None) continue;  // its layers failed: unmasked
            SDL_Rect region{};
            if (SDL_IntersectRect(&item.bounds, &area, &region)) drawMasked(i, region);
            i = item.end;
        }
    }
}

void DrawPass::fillLayers(size_t begin, const SDL_Rect& region) {
    const DrawItem& group = damage_.current()[begin];
    // The group's steps into a transparent layer: its colour ends up premultiplied by its alpha.
    SDL_SetRenderTarget(renderer_, layers_[depth_].target);
    setClip(region);
    clearRect(region, 0);
    ++depth_;
    replay(begin + 1, group.end, region);
    --depth_;
    // The mask image alone, in its place: its alpha is the mask.
    SDL_SetRenderTarget(renderer_, maskAlpha_);
    setClip(region);
    clearRect(region, 0);
    drawQuad(group);
}

void DrawPass::drawMasked(size_t begin, const SDL_Rect& region) {
    const auto& items = damage_.current();
    const DrawItem& group = items[begin];
    SDL_Texture* destination = SDL_GetRenderTarget(renderer_);
    Layer& layer = layers_[depth_];
    if (maskComposition_ == MaskComposition::Gpu) {
        fillLayers(begin, region);
        composeOnGpu(layer, region, destination);
        return;
    }
    // On the CPU the whole group is composed once and kept while its steps stay the same.
    Composed& kept = composed_[group.key];
    kept.frame = frame_;
    bool same = kept.texture && kept.steps.size() == group.end + 1 - begin;
    for (size_t i = 0; same && i < kept.steps.size(); ++i)
        same = kept.steps[i].key == items[begin + i].key && kept.steps[i].looksLike(items[begin + i]);
    if (!same) {
        fillLayers(begin, group.bounds);
        bool ok = composeOnCpu(layer, group.bounds, kept);
        SDL_SetRenderTarget(renderer_, destination);
        if (!ok) {
            kept.steps.clear();
            return;
        }
        kept.steps.assign(items.begin() + static_cast<std::ptrdiff_t>(begin),
                          items.begin() + static_cast<std::ptrdiff_t>(group.end) + 1);
    }
    setClip(region);
    SDL_Rect part{region.x - group.bounds.x, region.y - group.bounds.y, region.w, region.h};
    SDL_RenderCopy(renderer_, kept.texture, &part, &region);
}

void DrawPass::composeOnGpu(Layer& layer, const SDL_Rect& region, SDL_Texture* destination) {
    SDL_SetRenderTarget(renderer_, layer.target);
    setClip(region);
    SDL_SetTextureBlendMode(maskAlpha_, multiplyByAlpha_);
    SDL_RenderCopy(renderer_, maskAlpha_, &region, &region);
    SDL_SetTextureBlendMode(maskAlpha_, SDL_BLENDMODE_BLEND);
    SDL_SetRenderTarget(renderer_, destination);
    setClip(region);
    SDL_SetTextureBlendMode(layer.target, premultipliedOver_);
    SDL_RenderCopy(renderer_, layer.target, &region, &region);
    SDL_SetTextureBlendMode(layer.target, SDL_BLENDMODE_BLEND);
}

bool DrawPass::composeOnCpu(Layer& layer, const SDL_Rect& b, Composed& out) {
    size_t n = static_cast<size_t>(b.w) * b.h * 4;
    layerPixels_.resize(n);
    maskPixels_.resize(n);
    SDL_SetRenderTarget(renderer_, layer.target);
    bool ok =
        SDL_RenderReadPixels(renderer_, &b, SDL_PIXELFORMAT_ABGR8888, layerPixels_.data(), b.w * 4) == 0;
    SDL_SetRenderTarget(renderer_, maskAlpha_);
    ok =
        ok && SDL_RenderReadPixels(renderer_, &b, SDL_PIXELFORMAT_ABGR8888, maskPixels_.data(), b.w * 4) == 0;
    if (!ok) {
        log(std::string("Draw pass: reading a mask layer failed: ") + SDL_GetError());
        return false;
    }
    // Premultiplied layer times mask alpha, back to straight alpha for the ordinary blend.
    for (size_t i = 0; i < n; i += 4) {
        unsigned a = layerPixels_[i + 3], m = maskPixels_[i + 3];
        uint8_t* p = &layerPixels_[i];
        if (a == 0 || m == 0) {
            p[0] = p[1] = p[2] = p[3] = 0;
            continue;
        }
        for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>(std::min(255u, (p[k] * 255u + a / 2) / a));
        p[3] = static_cast<uint8_t>((a * m + 127) / 255);
    }
    if (!out.texture || out.width != b.w || out.height != b.h) {
        if (out.texture) SDL_DestroyTexture(out.texture);
        out.texture =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, b.w, b.h);
        out.width = b.w;
        out.height = b.h;
        if (!out.texture) return false;
        SDL_SetTextureBlendMode(out.texture, SDL_BLENDMODE_BLEND);
    }
    SDL_UpdateTexture(out.texture, nullptr, layerPixels_.data(), b.w * 4);
    return true;
}

void DrawPass::draw() {
    updateLayout();
    // Drop uploads of textures nobody holds any more, and their copies.
    for (auto it = cache_.begin(); it != cache_.end();) {
        if (it->second.source.expired()) {
            scaled_.dropPicture(it->first);
            if (it->second.texture) SDL_DestroyTexture(it->second.texture);
            it = cache_.erase(it);
        } else {
            ++it;
        }
    }
    // A new scene repaints everything.
    const auto& roots = World::get().sceneRoots();
    uint64_t scene = roots.empty() ? 0 : roots.front()->id();
    if (scene != scene_) damage_.invalidate();
    scene_ = scene;

    items_.clear();
    clips_.assign(1, Clip{});
    depth_ = 0;
    for (auto& r : roots) collect(*r);
    for (auto& r : World::get().persistentRoots()) collect(*r);
    lastDamage_ = damage_.update(items_);
    const size_t n = damage_.current().size();
    // Composed groups no longer listed go.
    ++frame_;
    for (const DrawItem& item : damage_.current())
        if (item.kind == DrawItem::Kind::MaskBegin)
            if (auto it = composed_.find(item.key); it != composed_.end()) it->second.frame = frame_;
    for (auto it = composed_.begin(); it != composed_.end();) {
        if (it->second.frame != frame_) {
            if (it->second.texture) SDL_DestroyTexture(it->second.texture);
            it = composed_.erase(it);
        } else {
            ++it;
        }
    }
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    if (lastDamage_.whole) {
        const SDL_Rect canvas = canvasPixels();
        SDL_RenderSetClipRect(renderer_, nullptr);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        replay(0, n, canvas);
    } else {
        for (const SDL_Rect& r : lastDamage_.rects) {
            setClip(r);
            clearRect(r, 255);
            replay(0, n, r);
        }
    }
    SDL_RenderSetClipRect(renderer_, nullptr);
}

}  // namespace platform
