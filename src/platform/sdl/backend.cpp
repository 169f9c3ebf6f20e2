/*
 * Supplies the SDL renderer that the canvas is painted with, over a surface in memory or inside a
 * window. The window draws in two stages: beginDraw aims the renderer at a canvas texture of fixed
 * size, and present scales that texture into the window. Input runs the other way: pollEvents
 * turns pointer positions in the window into canvas points and queues them in Input. It also
 * decides when the run ends, by stricter rules in a kiosk. Drawing and pointer mapping use the
 * same letterbox, so a press lands where the picture shows.
 */
#include "platform/sdl/backend.h"

#include <SDL.h>

#include <utility>

#include "platform/base/log.h"
#include "platform/sdl/key_chord.h"
#include "platform/ui/input.h"

namespace platform {

// beginDraw comes first because SDL reads from the current render target, which after present is
// the window and not the canvas. Rows are packed without padding: a rectangle 2 wide and 3 high
// takes 2 * 3 * 4 = 24 bytes, 8 to a row.
bool Backend::readPixels(int x, int y, int w, int h, std::vector<uint8_t>& rgba) {
    beginDraw();
    rgba.assign(static_cast<size_t>(w) * h * 4, 0);
    SDL_Rect r{x, y, w, h};
    return SDL_RenderReadPixels(renderer(), &r, SDL_PIXELFORMAT_ABGR8888, rgba.data(), w * 4) == 0;
}

namespace {

// Draws straight into the surface's memory, so the inherited empty beginDraw and present are
// enough. When the surface or the renderer cannot be made, renderer() returns null and the caller
// has to test for it.
class Offscreen : public Backend {
public:
    Offscreen() {
        surface_ =
            SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(kCanvasSize.x),
                                           static_cast<int>(kCanvasSize.y), 32, SDL_PIXELFORMAT_ABGR8888);
        if (surface_) renderer_ = SDL_CreateSoftwareRenderer(surface_);
        if (!renderer_) log(std::string("Offscreen renderer failed: ") + SDL_GetError());
    }
    ~Offscreen() override {
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (surface_) SDL_FreeSurface(surface_);
    }
    SDL_Renderer* renderer() override { return renderer_; }

private:
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
};

class Window : public Backend {
public:
    // Each object is built on the one before it: window, renderer, canvas. A failure returns at
    // once with the earlier ones still held, and the destructor releases them.
    bool open(const WindowOptions& options) {
        kiosk_ = options.kiosk;
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            log(std::string("SDL video failed: ") + SDL_GetError());
            return false;
        }
        const bool fullscreen = options.fullscreen || options.kiosk;
        Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED, w = 540, h = 960;
        SDL_Rect desktop{};
        if (fullscreen && SDL_GetDisplayBounds(0, &desktop) == 0 && desktop.w > 0 && desktop.h > 0) {
            // Made at the desktop's place and size: without a window manager nothing resizes
            // the window when it turns fullscreen, and SDL would draw for a size not shown.
            x = desktop.x;
            y = desktop.y;
            w = desktop.w;
            h = desktop.h;
            flags = SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALLOW_HIGHDPI;
        } else if (fullscreen) {
            // The desktop's bounds are not known here, so the size stays at 540 by 960 and SDL is
            // left to make it fullscreen.
            flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        }
        window_ = SDL_CreateWindow("Brightfield", x, y, w, h, flags);
        if (!window_) {
            log(std::string("Cannot open a window: ") + SDL_GetError());
            return false;
        }
        renderer_ = SDL_CreateRenderer(
            window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE);
        if (!renderer_) {
            log(std::string("No hardware renderer (") + SDL_GetError() + "); using the software one");
            // The software renderer needs target textures too, because the canvas is one.
            renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
        }
        if (!renderer_) {
            log(std::string("Cannot create a renderer: ") + SDL_GetError());
            return false;
        }
        canvas_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_TARGET,
                                    static_cast<int>(kCanvasSize.x), static_cast<int>(kCanvasSize.y));
        if (!canvas_) {
            log(std::string("Cannot create the canvas texture: ") + SDL_GetError());
            return false;
        }
        // The canvas is scaled into the window smoothly; textures drawn onto it keep the
        // renderer's default (nearest) sampling, as the offscreen renderer draws them.
        SDL_SetTextureScaleMode(canvas_, SDL_ScaleModeLinear);
        SDL_RendererInfo info{};
        if (SDL_GetRendererInfo(renderer_, &info) == 0) log(std::string("Window renderer: ") + info.name);
        if (kiosk_) {
            SDL_ShowCursor(SDL_DISABLE);
            auto chord = KeyChord::parse(options.exitChord);
            if (!chord) {
                log("Kiosk: the exit chord \"" + options.exitChord + "\" is not a key chord; using " +
                    kDefaultChord);
                chord = KeyChord::parse(kDefaultChord);
            }
            exitChord_ = *chord;
            log("Kiosk mode: fullscreen, no cursor; the window does not close, the exit chord ends the run");
        }
        return true;
    }
    // The canvas belongs to the renderer and the renderer to the window, so they go in that order.
    // The null tests cover an open() that stopped halfway.
    ~Window() override {
        if (canvas_) SDL_DestroyTexture(canvas_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }
    SDL_Renderer* renderer() override { return renderer_; }
    bool isWindow() const override { return true; }
    // Reading the flag clears it, so one reset leads to one full repaint.
    bool takeCanvasReset() override { return std::exchange(canvasReset_, false); }

    void beginDraw() override { SDL_SetRenderTarget(renderer_, canvas_); }

    // Leaves the window as the render target, so beginDraw has to run again before anything more
    // is drawn on the canvas. The clear to black makes the bars around the letterbox, and is
    // repeated every time because SDL does not keep the back buffer's contents after a present.
    void present() override {
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        Letterbox l = box();
        SDL_FRect dst{l.x, l.y, l.width, l.height};
        SDL_RenderCopyF(renderer_, canvas_, nullptr, &dst);
        SDL_RenderPresent(renderer_);
    }

    // Empties the whole queue even once a quit was seen, so pointer events behind it still reach
    // Input.
    bool pollEvents() override {
        SDL_Event e;
        bool keep = true;
        while (SDL_PollEvent(&e)) {
            switch (e.type) {
                case SDL_QUIT:
                    // A kiosk's window stays open, but a signal (the operator stopping the
                    // service) still ends the run: SDL sends a quit for both, after a window
                    // close event only for the window.
                    if (kiosk_ && closeIgnored_) {
                        closeIgnored_ = false;
                        break;
                    }
                    keep = false;
                    break;
                // Target textures have lost their contents after this, so repainting just the
                // changed parts would leave the rest of the canvas undefined.
                case SDL_RENDER_TARGETS_RESET:
                case SDL_RENDER_DEVICE_RESET:
                    canvasReset_ = true;
                    break;
                case SDL_WINDOWEVENT:
                    if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) canvasReset_ = true;
                    if (kiosk_ && e.window.event == SDL_WINDOWEVENT_CLOSE) {
                        closeIgnored_ = true;
                        log("Kiosk: the window close is ignored");
                    }
                    break;
                case SDL_KEYDOWN:
                    // Keys matter here in a kiosk only, and a held key counts once, not for each
                    // repeat.
                    if (!kiosk_ || e.key.repeat) break;
                    if (exitChord_.matches(e.key.keysym.sym, e.key.keysym.mod)) {
                        log("Kiosk: the exit chord ends the run");
                        keep = false;
                    } else if (e.key.keysym.sym == SDLK_ESCAPE) {
                        log("Kiosk: Escape is ignored");
                    }
                    break;
                case SDL_MOUSEBUTTONDOWN:
                    // SDL also reports touches as mouse events, marked SDL_TOUCH_MOUSEID. The
                    // finger cases below handle touches, so the marked ones are skipped; otherwise
                    // one tap would press twice.
                    if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
                        Input::queuePress(
                            toCanvas(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
                    break;
                case SDL_MOUSEBUTTONUP:
                    if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
                        Input::queueRelease(
                            toCanvas(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
                    break;
                case SDL_MOUSEMOTION:
                    if (e.motion.which != SDL_TOUCH_MOUSEID)
                        Input::queueMove(
                            toCanvas(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
                    break;
                case SDL_FINGERDOWN:
                case SDL_FINGERUP:
                case SDL_FINGERMOTION: {
                    if (e.tfinger.fingerId != 0 && e.type == SDL_FINGERDOWN && fingerDown_) break;
                    int w = 0, h = 0;
                    SDL_GetWindowSize(window_, &w, &h);
                    // Finger positions run from 0 to 1 across the window and are scaled to window
                    // points first, as toCanvas expects: 0.5 in a window 540 wide gives 270.
                    Vec2 p = toCanvas(e.tfinger.x * w, e.tfinger.y * h);
                    if (e.type == SDL_FINGERDOWN) {
                        fingerDown_ = true;
                        Input::queuePress(p);
                    } else if (e.type == SDL_FINGERUP) {
                        fingerDown_ = false;
                        Input::queueRelease(p);
                    } else {
                        Input::queueMove(p);
                    }
                    break;
                }
                default:
                    break;
            }
        }
        return keep;
    }

private:
    // The letterbox in renderer output pixels, and window points (logical) mapped to it.
    Letterbox box() const {
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(renderer_, &w, &h);
        return Letterbox::fit(static_cast<float>(w), static_cast<float>(h));
    }
    // On a high-density display the output has more pixels than the window has points. With a
    // window 540 wide and an output 1080 wide, sx is 2, so x = 270 becomes pixel 540 before the
    // letterbox maps it to the canvas. A window size of zero keeps the factor at 1 instead of
    // dividing by it.
    Vec2 toCanvas(float x, float y) const {
        int ww = 0, wh = 0, ow = 0, oh = 0;
        SDL_GetWindowSize(window_, &ww, &wh);
        SDL_GetRendererOutputSize(renderer_, &ow, &oh);
        float sx = ww > 0 ? static_cast<float>(ow) / ww : 1, sy = wh > 0 ? static_cast<float>(oh) / wh : 1;
        return box().toCanvas({x * sx, y * sy});
    }

    // Has to stay a text that KeyChord::parse accepts, since open() uses the parsed result as it
    // is.
    static constexpr const char* kDefaultChord = "ctrl+alt+shift+q";

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* canvas_ = nullptr;
    bool fingerDown_ = false;
    bool kiosk_ = false;
    bool closeIgnored_ = false;  // a window close was ignored; the quit that follows it too
    bool canvasReset_ = false;   // the canvas texture may have lost its pixels
    KeyChord exitChord_;
};

}  // namespace

std::unique_ptr<Backend> makeOffscreenBackend() { return std::make_unique<Offscreen>(); }

std::unique_ptr<Backend> makeWindowBackend(const WindowOptions& options) {
    auto w = std::make_unique<Window>();
    // Returning here destroys the half-opened window, which frees whatever open() had made.
    if (!w->open(options)) return nullptr;
    return w;
}

}  // namespace platform
