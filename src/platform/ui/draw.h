#pragma once
// The draw pass: every active object in hierarchy order, images, raw images and text
// labels, into an SDL renderer whose output is the canvas (1080 x 1920, one pixel a unit).
// The same code draws the window's canvas texture and the offscreen surface.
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
};

class DrawPass {
public:
    explicit DrawPass(SDL_Renderer* renderer);
    ~DrawPass();
    DrawPass(const DrawPass&) = delete;
    DrawPass& operator=(const DrawPass&) = delete;

    // Clears to black and draws the whole tree (layout is updated first).
    void draw();

    enum class MaskComposition { Gpu, Cpu, None };
    // How this renderer composes masks (None: it has no render targets; masks are ignored).
    MaskComposition maskComposition() const { return maskComposition_; }

private:
    struct Layer {
        SDL_Texture* target = nullptr;  // canvas-sized render target
        SDL_Texture* result = nullptr;  // CPU composition: the composed rectangle
        int resultW = 0, resultH = 0;
    };

    UploadedTexture upload(const std::shared_ptr<Texture>& texture);
    SDL_Texture* canvasTarget();
    void walk(GameObject& o);
    void applyClip();
    void drawImage(const Image& img, const GameObject& o);
    void drawText(Text& text);
    void drawMasked(GameObject& o, const Image& maskImage, SDL_Rect bounds);
    void composeOnCpu(Layer& layer, const SDL_Rect& bounds, SDL_Texture* destination);
    void clearRect(const SDL_Rect& r);

    struct Cached {
        std::weak_ptr<Texture> source;
        uint64_t version = 0;
        SDL_Texture* texture = nullptr;
        int width = 0, height = 0;
        bool opaque = false;
    };
    SDL_Renderer* renderer_;
    std::map<const Texture*, Cached> cache_;
    std::shared_ptr<Texture> white_;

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
