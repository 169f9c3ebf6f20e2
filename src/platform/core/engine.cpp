/*
 * Runs the program one frame at a time and copies finished canvas pixels into textures or PNG
 * files. frame() passes control in a fixed order, and run() and runFrames() repeat it until quit()
 * has set the flag they test. Without a window drawing can wait: drawnThisFrame_ tells whether the
 * canvas already holds the current frame, so readPixels() draws only when it must. start()
 * supplies the display; without one frames still run, but nothing is drawn.
 */
#include "platform/core/engine.h"

#include <cmath>
#include <fstream>

#include "platform/base/log.h"
#include "platform/core/routine.h"
#include "platform/core/scene.h"
#include "platform/core/time.h"
#include "platform/core/world.h"
#include "platform/io/http.h"

namespace platform {

Engine& Engine::get() {
    static Engine e;
    return e;
}

bool Engine::start(const EngineOptions& options, std::unique_ptr<Display> display) {
    options_ = options;
    Time::setFixedStep(options.fixedStep);
    display_ = std::move(display);
    quit_ = false;
    exitCode_ = 0;
    return display_ != nullptr;
}

void Engine::shutdown() {
    World::get().clear();
    stopAllRoutinesForTests();
    // Listeners run before the display is released, so started() still holds for them.
    onStop.invoke();
    display_.reset();
}

void Engine::draw() {
    if (!display_) return;
    display_->draw();
    drawnThisFrame_ = true;
}

void Engine::frame() {
    drawnThisFrame_ = false;
    Time::beginFrame();
    // Closing the window only sets the flag; the rest of this frame still runs before the loop
    // ends.
    if (display_ && !display_->pollEvents()) quit(0);
    onInput.invoke();
    Http::poll();  // HTTP completions run here, on the main thread
    onPoll.invoke();
    World::get().runStarts();
    World::get().runUpdates();
    resumeRoutines();
    onAnimate.invoke();  // layout too headless, where drawing waits until a picture is read
    if (display_ && (display_->isWindow() || options_.drawEveryFrame)) draw();
    resumeEndOfFrameRoutines();
    if (display_ && display_->isWindow()) display_->present();
    World::get().flushDestroyed();
    SceneManager::applyPendingLoad();
}

void Engine::runFrames(int count) {
    for (int i = 0; i < count && !quit_; ++i) frame();
}

int Engine::run() {
    while (!quit_) frame();
    return exitCode_;
}

void Engine::quit(int exitCode) {
    // The first request wins: quit(3) followed by quit(0) still exits with 3.
    if (!quit_) exitCode_ = exitCode;
    quit_ = true;
}

std::shared_ptr<Texture> Engine::readPixels(Rect r, Texture::Format format) {
    int x = static_cast<int>(std::lround(r.x)), y = static_cast<int>(std::lround(r.y));
    int w = std::max(1, static_cast<int>(std::lround(r.width)));
    int h = std::max(1, static_cast<int>(std::lround(r.height)));
    auto tex = std::make_shared<Texture>(w, h, format);
    if (!display_) return tex;
    if (!drawnThisFrame_) draw();
    int cw = static_cast<int>(kCanvasSize.x), ch = static_cast<int>(kCanvasSize.y);
    // The part inside the canvas, in display coordinates (top-left origin).
    int x0 = std::max(0, x), x1 = std::min(cw, x + w);
    int y0 = std::max(0, y), y1 = std::min(ch, y + h);
    if (x1 > x0 && y1 > y0) {
        std::vector<uint8_t> rgba;
        // The display counts rows from the top, the canvas from the bottom. With ch = 100, y = 10
        // and h = 20, y1 is 30 and sy is 70; display row 0 is then canvas row 29 and texture row
        // 19, the topmost.
        int sx = x0, sy = ch - y1, sw = x1 - x0, sh = y1 - y0;
        if (display_->readPixels(sx, sy, sw, sh, rgba)) {
            for (int row = 0; row < sh; ++row) {
                int canvasY = y1 - 1 - row;  // display row -> canvas row (from bottom)
                int ty = canvasY - y;        // texture row (bottom first)
                for (int col = 0; col < sw; ++col) {
                    const uint8_t* p = &rgba[(static_cast<size_t>(row) * sw + col) * 4];
                    // x0 - x shifts a clipped rectangle: with x = -5 the first column read lands
                    // in texture column 5. Alpha is forced to 255, so what was read is opaque.
                    tex->setPixel(x0 - x + col, ty, Color32{p[0], p[1], p[2], 255});
                }
            }
        }
    }
    tex->apply();
    return tex;
}

bool Engine::saveCanvasPNG(const std::string& path) {
    auto tex = readPixels({0, 0, kCanvasSize.x, kCanvasSize.y}, Texture::RGB24);
    auto png = tex->encodePNG();
    std::ofstream out(path, std::ios::binary);
    if (png.empty() || !out) {
        log("Cannot save the picture " + path);
        return false;
    }
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    return static_cast<bool>(out);
}

void Engine::resetForTests() {
    World::get().clear();
    stopAllRoutinesForTests();
    onStop.invoke();
    onReset.invoke();
    Time::reset();
    quit_ = false;
    exitCode_ = 0;
}

}  // namespace platform
