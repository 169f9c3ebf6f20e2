#pragma once
// The draw pass: every active object in hierarchy order, images, raw images and text
// labels, into an SDL renderer whose output is the canvas (1080 x 1920, one pixel a unit).
// The same code draws the window's canvas texture and the offscreen surface.
#include <map>
#include <memory>

#include "platform/texture.h"

struct SDL_Renderer;
struct SDL_Texture;

namespace platform {

class Text;

class DrawPass {
public:
    explicit DrawPass(SDL_Renderer* renderer);
    ~DrawPass();
    DrawPass(const DrawPass&) = delete;
    DrawPass& operator=(const DrawPass&) = delete;

    // Clears to black and draws the whole tree (layout is updated first).
    void draw();

private:
    SDL_Texture* upload(const std::shared_ptr<Texture>& texture);
    void drawText(Text& text);
    struct Cached {
        std::weak_ptr<Texture> source;
        uint64_t version = 0;
        SDL_Texture* texture = nullptr;
    };
    SDL_Renderer* renderer_;
    std::map<const Texture*, Cached> cache_;
    std::shared_ptr<Texture> white_;
};

}  // namespace platform
