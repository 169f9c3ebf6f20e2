/*
 * Puts the engine together on SDL: component types and frame handlers first, then a back end, then
 * the engine's start with a display around that back end. The display passes calls on to the back
 * end and runs the draw pass between beginDraw and present.
 */
#include "platform/sdl/engine_start.h"

#include <SDL.h>

#include <memory>
#include <string>

#include "platform/animation/tween.h"
#include "platform/base/log.h"
#include "platform/core/time.h"
#include "platform/devices/audio_source.h"
#include "platform/devices/camera.h"
#include "platform/sdl/backend.h"
#include "platform/sdl/engine_components.h"
#include "platform/ui/draw.h"
#include "platform/ui/input.h"
#include "platform/ui/widgets.h"

namespace platform {

namespace {

// An SDL back end with the draw pass that paints the widget tree into it.
class SdlDisplay : public Display {
public:
    SdlDisplay(std::unique_ptr<Backend> backend, bool redrawWhole)
        : backend_(std::move(backend)), drawPass_(backend_->renderer()), redrawWhole_(redrawWhole) {}

    bool pollEvents() override { return backend_->pollEvents(); }
    bool isWindow() const override { return backend_->isWindow(); }
    // The canvas has to be the render target before the pass draws. takeCanvasReset is asked first
    // so that its flag is cleared even when every frame is redrawn whole.
    void draw() override {
        backend_->beginDraw();
        if (backend_->takeCanvasReset() || redrawWhole_) drawPass_.invalidate();
        drawPass_.draw();
    }
    void present() override { backend_->present(); }
    bool readPixels(int x, int y, int w, int h, std::vector<uint8_t>& rgba) override {
        if (backend_->readPixels(x, y, w, h, rgba)) return true;
        log(std::string("Reading the frame failed: ") + SDL_GetError());
        return false;
    }

private:
    // Declared before drawPass_, which is built from its renderer and is destroyed first, while
    // that renderer still exists to free the pass's textures.
    std::unique_ptr<Backend> backend_;
    DrawPass drawPass_;
    bool redrawWhole_;
};

// The layers above the core join the frame loop once per process, in the frame's order.
void joinFrameLoop() {
    // The handlers stay on the one Engine object, so joining again at a second start would run
    // each of them twice a frame.
    static bool joined = false;
    if (joined) return;
    joined = true;
    Engine& engine = Engine::get();
    engine.onInput.add([] { Input::process(); });
    engine.onInput.add([] { CameraTexture::updateAll(); });
    engine.onAnimate.add([] { tween::update(); });
    engine.onAnimate.add([] { audioOutput().update(Time::deltaTime()); });
    // Comes after the tweens, so the layout takes in the values they set in this frame.
    engine.onAnimate.add([] { updateLayout(); });
    engine.onStop.add([] { tween::killAll(); });
    engine.onReset.add([] { Input::reset(); });
}

}  // namespace

bool startEngine(const EngineOptions& options) {
    registerEngineComponents();
    joinFrameLoop();
    std::unique_ptr<Backend> backend;
    if (options.headless) {
        backend = makeOffscreenBackend();
    } else {
        backend = makeWindowBackend({options.fullscreen, options.kiosk, options.exitChord});
        if (!backend) {
            log("No window; drawing offscreen instead");
            backend = makeOffscreenBackend();
        }
    }
    // The offscreen back end is returned even when its renderer could not be made, so the pointer
    // alone does not tell.
    if (!backend || !backend->renderer()) {
        log("Engine: no renderer");
        return Engine::get().start(options, nullptr);
    }
    return Engine::get().start(options,
                               std::make_unique<SdlDisplay>(std::move(backend), options.redrawWholeCanvas));
}

}  // namespace platform
