#include "platform/ui/draw.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "platform/base/log.h"
#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/ui/widgets.h"

namespace platform {
namespace {

SDL_Vertex vertex(Vec2 canvasPoint, const Color& c, float u, float v) {
    SDL_Vertex out;
    out.position = {canvasPoint.x, kCanvasSize.y - canvasPoint.y};
    Color32 c32 = c.to32();
    out.color = {c32.r, c32.g, c32.b, c32.a};
    out.tex_coord = {u, v};
    return out;
}

// A quad over a local rectangle of an object (own space, lower-left origin), with texture
// coordinates given bottom-left origin (as textures are stored). Upright, turned and mirrored
// quads go through SDL_RenderCopyExF (the software renderer's geometry path breaks on large
// pictures); only skewed ones (a turned child of a non-uniformly scaled parent) use geometry.
void drawQuad(SDL_Renderer* r, UploadedTexture up, const Affine2& m, Rect local, const Color& color,
              Rect uv) {
    Color32 c = color.to32();
    if (c.a == 0) return;
    SDL_Texture* tex = up.texture;
    // Opaque pictures at full alpha are copied, not blended (much faster in software).
    SDL_SetTextureBlendMode(tex, up.opaque && c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    int tw = 1, th = 1;
    SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th);
    float lenX = std::sqrt(m.a * m.a + m.b * m.b), lenY = std::sqrt(m.c * m.c + m.d * m.d);
    float dot = m.a * m.c + m.b * m.d;
    SDL_SetTextureColorMod(tex, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(tex, c.a);
    if (lenX > 0 && lenY > 0 && std::fabs(dot) <= 1e-4f * lenX * lenY) {
        bool mirrored = m.determinant() < 0;
        // Rotation of the x axis (on the canvas, y up); a mirror flips the y axis.
        float angle = std::atan2(m.b, m.a) * 180.0f / 3.14159265f;
        float w = std::fabs(local.width) * lenX, h = std::fabs(local.height) * lenY;
        Vec2 centre = m.apply({local.x + local.width / 2, local.y + local.height / 2});
        SDL_FRect dst{centre.x - w / 2, kCanvasSize.y - centre.y - h / 2, w, h};
        // Source rectangle in SDL texture pixels (rows top first), flips for reversed uv.
        float u0 = uv.x, u1 = uv.x + uv.width, v0 = uv.y, v1 = uv.y + uv.height;
        int flip = SDL_FLIP_NONE;
        if ((u1 < u0) != (local.width < 0)) flip |= SDL_FLIP_HORIZONTAL;
        if ((v1 < v0) != (local.height < 0)) flip |= SDL_FLIP_VERTICAL;
        if (mirrored) flip ^= SDL_FLIP_VERTICAL;
        float su = std::min(u0, u1), sv = std::max(v0, v1);
        SDL_Rect src{static_cast<int>(std::lround(su * tw)), static_cast<int>(std::lround((1 - sv) * th)),
                     std::max(1, static_cast<int>(std::lround(std::fabs(u1 - u0) * tw))),
                     std::max(1, static_cast<int>(std::lround(std::fabs(v1 - v0) * th)))};
        SDL_RenderCopyExF(r, tex, &src, &dst, -angle, nullptr, static_cast<SDL_RendererFlip>(flip));
        return;
    }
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

// Staging rows of an upload larger than this are freed after it (a label, a camera frame and
// the avatar panel stay below; a full-screen picture is above).
constexpr size_t kKeptStagingBytes = size_t(4) << 20;

}  // namespace

DrawPass::DrawPass(SDL_Renderer* renderer) : renderer_(renderer) {
    // layer * mask alpha, and a premultiplied layer over the canvas.
    multiplyByAlpha_ =
        SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_ZERO, SDL_BLENDFACTOR_SRC_ALPHA, SDL_BLENDOPERATION_ADD,
                                   SDL_BLENDFACTOR_ZERO, SDL_BLENDFACTOR_SRC_ALPHA, SDL_BLENDOPERATION_ADD);
    premultipliedOver_ = SDL_ComposeCustomBlendMode(
        SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD, SDL_BLENDFACTOR_ONE,
        SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD);
    if (!renderer_ || !SDL_RenderTargetSupported(renderer_)) {
        log("Draw pass: the renderer has no render targets; masks are not applied");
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
    for (auto& l : layers_) {
        if (l.target) SDL_DestroyTexture(l.target);
        if (l.result) SDL_DestroyTexture(l.result);
    }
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
    if (same && it->second.version == t->version()) return {it->second.texture, it->second.opaque};
    // A changed picture of the same size (a revealing label, a camera frame) is updated in
    // place; anything else gets a new texture.
    SDL_Texture* tex = nullptr;
    if (same && it->second.width == w && it->second.height == h) tex = it->second.texture;
    else if (it != cache_.end() && it->second.texture) SDL_DestroyTexture(it->second.texture);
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
    cache_[t.get()] = Cached{t, t->version(), tex, w, h, opaque};
    // The renderer has the pixels now; a picture from a file decodes them again if read. Large
    // staging rows go too: such pictures are uploaded once a scene, not every frame.
    t->releasePixels();
    if (upload_.size() > kKeptStagingBytes) std::vector<uint8_t>().swap(upload_);
    return {tex, opaque};
}

void DrawPass::drawText(Text& text) {
    if (text.text.empty() || text.color.a <= 0) return;
    RenderedText r = text.render();
    UploadedTexture tex = upload(r.texture);
    if (!tex.texture) return;
    Vec2 s = text.rect().size();
    drawQuad(renderer_, tex, text.rect().worldMatrix(), {0, 0, s.x, s.y}, Color::white(), {0, 0, 1, 1});
}

void DrawPass::applyClip() {
    const Clip& c = clips_.back();
    SDL_RenderSetClipRect(renderer_, c.on ? &c.rect : nullptr);
}

void DrawPass::clearRect(const SDL_Rect& r) {
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
    SDL_RenderFillRect(renderer_, &r);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

void DrawPass::drawImage(const Image& img, const GameObject& o) {
    UploadedTexture tex = upload(img.sprite ? img.sprite->texture : nullptr);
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
    drawQuad(renderer_, tex, o.rect().worldMatrix(), area, img.color, uv);
}

void DrawPass::walk(GameObject& o) {
    if (!o.activeSelf()) return;
    bool clipped = false;
    if (auto* m = o.getComponent<RectMask2D>(); m && m->enabled()) {
        SDL_Rect b = boundsOf(o);
        Clip c{true, b};
        if (clips_.back().on) SDL_IntersectRect(&clips_.back().rect, &b, &c.rect);
        clips_.push_back(c);
        clipped = true;
    }
    applyClip();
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
            if (img != maskImage || !hideMaskImage) drawImage(*img, o);
        } else if (auto* raw = dynamic_cast<RawImage*>(comp.get())) {
            UploadedTexture tex = upload(raw->texture);
            if (!tex.texture) continue;
            drawQuad(renderer_, tex, m, {0, 0, s.x, s.y}, raw->color, raw->uvRect);
        } else if (auto* text = dynamic_cast<Text*>(comp.get())) {
            drawText(*text);
        }
    }
    if (maskImage) {
        // Only the mask's bounding box (inside the canvas and the current clip) can show.
        SDL_Rect b = boundsOf(o),
                 canvas{0, 0, static_cast<int>(kCanvasSize.x), static_cast<int>(kCanvasSize.y)};
        SDL_Rect visible{};
        if (clips_.back().on && !SDL_IntersectRect(&b, &clips_.back().rect, &b)) b = {};
        if (SDL_IntersectRect(&b, &canvas, &visible)) drawMasked(o, *maskImage, visible);
    } else {
        for (size_t i = 0; i < o.childCount(); ++i) walk(o.child(i));
    }
    if (clipped) clips_.pop_back();
}

void DrawPass::drawMasked(GameObject& o, const Image& maskImage, SDL_Rect b) {
    SDL_Texture* destination = SDL_GetRenderTarget(renderer_);
    size_t d = depth_;
    if (layers_.size() <= d) layers_.resize(d + 1);
    int cw = static_cast<int>(kCanvasSize.x), ch = static_cast<int>(kCanvasSize.y);
    auto target = [&] {
        SDL_Texture* t =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_TARGET, cw, ch);
        if (t) SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        return t;
    };
    if (!layers_[d].target) layers_[d].target = target();
    if (!maskAlpha_) maskAlpha_ = target();
    if (!layers_[d].target || !maskAlpha_) {
        log(std::string("Draw pass: no layer for a mask (") + SDL_GetError() + "); drawing unmasked");
        maskComposition_ = MaskComposition::None;
        for (size_t i = 0; i < o.childCount(); ++i) walk(o.child(i));
        return;
    }
    // The descendants into a transparent layer: its colour ends up premultiplied by its alpha.
    SDL_SetRenderTarget(renderer_, layers_[d].target);
    clips_.push_back({true, b});
    applyClip();
    clearRect(b);
    ++depth_;
    for (size_t i = 0; i < o.childCount(); ++i) walk(o.child(i));
    --depth_;
    // The mask image alone, in its place: its alpha is the mask.
    SDL_SetRenderTarget(renderer_, maskAlpha_);
    applyClip();
    clearRect(b);
    drawImage(maskImage, o);
    clips_.pop_back();
    Layer& layer = layers_[d];
    if (maskComposition_ == MaskComposition::Gpu) {
        SDL_SetRenderTarget(renderer_, layer.target);
        SDL_RenderSetClipRect(renderer_, &b);
        SDL_SetTextureBlendMode(maskAlpha_, multiplyByAlpha_);
        SDL_RenderCopy(renderer_, maskAlpha_, &b, &b);
        SDL_SetTextureBlendMode(maskAlpha_, SDL_BLENDMODE_BLEND);
        SDL_SetRenderTarget(renderer_, destination);
        applyClip();
        SDL_SetTextureBlendMode(layer.target, premultipliedOver_);
        SDL_RenderCopy(renderer_, layer.target, &b, &b);
        SDL_SetTextureBlendMode(layer.target, SDL_BLENDMODE_BLEND);
    } else {
        composeOnCpu(layer, b, destination);
    }
}

void DrawPass::composeOnCpu(Layer& layer, const SDL_Rect& b, SDL_Texture* destination) {
    size_t n = static_cast<size_t>(b.w) * b.h * 4;
    layerPixels_.resize(n);
    maskPixels_.resize(n);
    SDL_SetRenderTarget(renderer_, layer.target);
    bool ok =
        SDL_RenderReadPixels(renderer_, &b, SDL_PIXELFORMAT_ABGR8888, layerPixels_.data(), b.w * 4) == 0;
    SDL_SetRenderTarget(renderer_, maskAlpha_);
    ok =
        ok && SDL_RenderReadPixels(renderer_, &b, SDL_PIXELFORMAT_ABGR8888, maskPixels_.data(), b.w * 4) == 0;
    SDL_SetRenderTarget(renderer_, destination);
    applyClip();
    if (!ok) {
        log(std::string("Draw pass: reading a mask layer failed: ") + SDL_GetError());
        return;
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
    if (!layer.result || layer.resultW != b.w || layer.resultH != b.h) {
        if (layer.result) SDL_DestroyTexture(layer.result);
        layer.result =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, b.w, b.h);
        layer.resultW = b.w;
        layer.resultH = b.h;
        if (!layer.result) return;
        SDL_SetTextureBlendMode(layer.result, SDL_BLENDMODE_BLEND);
    }
    SDL_UpdateTexture(layer.result, nullptr, layerPixels_.data(), b.w * 4);
    SDL_RenderCopy(renderer_, layer.result, nullptr, &b);
}

void DrawPass::draw() {
    updateLayout();
    // Drop uploads of textures nobody holds any more.
    for (auto it = cache_.begin(); it != cache_.end();) {
        if (it->second.source.expired()) {
            if (it->second.texture) SDL_DestroyTexture(it->second.texture);
            it = cache_.erase(it);
        } else {
            ++it;
        }
    }
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_RenderClear(renderer_);

    clips_.assign(1, Clip{});
    depth_ = 0;
    for (auto& r : World::get().sceneRoots()) walk(*r);
    for (auto& r : World::get().persistentRoots()) walk(*r);
    SDL_RenderSetClipRect(renderer_, nullptr);
}

}  // namespace platform
