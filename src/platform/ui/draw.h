#pragma once
// The draw pass: every active object in hierarchy order, images, raw images and text
// labels, into an SDL renderer whose output is the canvas (1080 x 1920, one pixel a unit).
// The same code draws the window's canvas texture and the offscreen surface.
//
// Each frame the pass lists what it would draw (draw_item.h), compares the list with the last
// drawn frame's (damage.h) and draws again only inside the rectangles that changed; the rest
// of the canvas keeps the last frame's pixels. On the software renderer scaled and tinted
// pictures are drawn from copies kept at their drawn size (scaled_pictures.h).
//
// A Mask draws its object's descendants into a transparent layer, multiplies the layer by the
// mask image's alpha and lays it over the canvas. Renderers with custom blend modes (the
// hardware ones) do both steps on the GPU; the software renderer has none, so there the layer
// and the mask's alpha are read back and composed on the CPU. Both give the same pixels.
#include <SDL_blendmode.h>
#include <SDL_rect.h>

#include <map>
#include <memory>
#include <vector>

#include "platform/io/texture.h"
#include "platform/ui/damage.h"
#include "platform/ui/draw_item.h"
#include "platform/ui/scaled_pictures.h"

struct SDL_Renderer;
struct SDL_Texture;

namespace platform {

class GameObject;
class Image;
class Text;

// A picture on the renderer, and whether every pixel of it is opaque.
struct UploadedTexture {
    SDL_Texture* texture = nullptr;
    bool opaque = false;
    uint64_t serial = 0;  // different for every upload, so new pixels tell from old
    bool live = false;    // its pixels were replaced in place before (a camera frame, a label)
};

class DrawPass {
public:
    explicit DrawPass(SDL_Renderer* renderer);
    ~DrawPass();
    DrawPass(const DrawPass&) = delete;
    DrawPass& operator=(const DrawPass&) = delete;

    // Brings the canvas to the tree's picture (layout is updated first): what changed since
    // the last call is cleared to black and drawn again; the first call draws everything.
    void draw();
    // The next draw() repaints the whole canvas (its pixels were lost, or it was resized).
    void invalidate() { damage_.invalidate(); }
    // What the last draw() repainted.
    const Damage& lastDamage() const { return lastDamage_; }
    // The software renderer's copies of scaled and tinted pictures.
    const ScaledPictures& scaledPictures() const { return scaled_; }

    enum class MaskComposition { Gpu, Cpu, None };
    // How this renderer composes masks (None: it has no render targets; masks are ignored).
    MaskComposition maskComposition() const { return maskComposition_; }

private:
    struct Layer {
        SDL_Texture* target = nullptr;  // canvas-sized render target
    };
    // A masked group composed on the CPU (straight alpha, the group's rectangle), kept while
    // none of its steps changes: a change beside it that overlaps it only blends it again.
    struct Composed {
        std::vector<DrawItem> steps;  // the group as composed, its start to its end
        SDL_Texture* texture = nullptr;
        int width = 0, height = 0;
        uint64_t frame = 0;  // the last frame that listed the group
    };

    UploadedTexture upload(const std::shared_ptr<Texture>& texture);
    void collect(GameObject& o);
    void addQuad(DrawItem::Kind kind, uint64_t key, UploadedTexture up, const Texture* source,
                 const Affine2& m, Rect local, const Color& color, Rect uv);
    void addImage(DrawItem::Kind kind, const Image& img, const GameObject& o);
    void addText(Text& text);
    bool makeLayers();
    void replay(size_t from, size_t to, const SDL_Rect& area);
    void drawItem(const DrawItem& item, const SDL_Rect& area);
    void drawQuad(const DrawItem& item);
    void drawMasked(size_t begin, const SDL_Rect& region);
    void composeOnGpu(Layer& layer, const SDL_Rect& region, SDL_Texture* destination);
    bool composeOnCpu(Layer& layer, const SDL_Rect& region, Composed& out);
    void fillLayers(size_t begin, const SDL_Rect& region);
    void clearRect(const SDL_Rect& r, uint8_t alpha);
    void setClip(const SDL_Rect& r);

    struct Cached {
        std::weak_ptr<Texture> source;
        uint64_t version = 0;
        uint64_t serial = 0;
        SDL_Texture* texture = nullptr;
        int width = 0, height = 0;
        bool opaque = false;
        bool live = false;
    };
    SDL_Renderer* renderer_;
    std::map<const Texture*, Cached> cache_;
    std::shared_ptr<Texture> white_;
    uint64_t uploads_ = 0;
    bool software_ = false;  // the software renderer: scaled pictures come from copies
    ScaledPictures scaled_;
    std::vector<DrawItem> items_;  // this frame's list while it is built
    DamageTracker damage_;
    Damage lastDamage_;
    uint64_t scene_ = 0;                     // the first scene root's id: a new one is a new scene
    std::map<uint64_t, Composed> composed_;  // by the group's key (kept references stay valid)
    uint64_t frame_ = 0;

    struct Clip {
        bool on = false;
        SDL_Rect rect{};
    };
    std::vector<Clip> clips_;
    std::vector<Layer> layers_;         // one per depth of nested masks
    SDL_Texture* maskAlpha_ = nullptr;  // the mask image drawn alone
    size_t depth_ = 0;
    MaskComposition maskComposition_ = MaskComposition::None;
    SDL_BlendMode multiplyByAlpha_{}, premultipliedOver_{};
    std::vector<uint8_t> layerPixels_, maskPixels_, upload_;
};

}  // namespace platform
