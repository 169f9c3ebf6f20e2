#pragma once
// The frame loop. Each frame, in this order: the display's events and the onInput listeners
// (pointer input, camera textures); HTTP completions and the onPoll listeners; (awake happens
// as components appear); start of components before their first update; update; routines;
// the onAnimate listeners (tweens, audio, layout); render; end-of-frame routines (screen
// capture reads the finished image here); deferred destruction; the pending scene load.
//
// The core knows no widget, device or back end: the layers above it join the frame through
// the listeners below, and the program hands the engine its Display (platform/sdl does both).
#include <functional>
#include <memory>
#include <string>

#include "platform/base/math.h"
#include "platform/core/display.h"
#include "platform/core/event.h"
#include "platform/io/texture.h"

namespace platform {

struct EngineOptions {
    bool headless = true;  // offscreen renderer, no window
    bool fullscreen = false;
    bool kiosk = false;           // fullscreen, no cursor, only exitChord closes the window
    std::string exitChord;        // a key chord such as "ctrl+alt+shift+q"
    double fixedStep = 1.0 / 60;  // 0: real clock
    // Headless only: draw every frame (otherwise only when a picture of the frame is read).
    bool drawEveryFrame = false;
    // Every drawn frame repaints the whole canvas, not only what changed since the last one
    // (the benchmarks' baselines: the cost of a full frame).
    bool redrawWholeCanvas = false;
};

class Engine {
public:
    static Engine& get();

    // Runs frames on that display; false when there is none.
    bool start(const EngineOptions& options, std::unique_ptr<Display> display);
    void shutdown();
    bool started() const { return display_ != nullptr; }
    const EngineOptions& options() const { return options_; }

    void frame();
    void runFrames(int count);
    // Runs frames until quit() (or the window closes); returns the exit code.
    int run();
    void quit(int exitCode = 0);
    bool quitRequested() const { return quit_; }
    int exitCode() const { return exitCode_; }

    // Right after the display's events: pointer input, then camera textures.
    Event<> onInput;
    // Once per frame after the HTTP completions, for network polls and other services.
    Event<> onPoll;
    // After the routines: tweens, audio, then layout.
    Event<> onAnimate;
    // At shutdown and at a test reset: whatever runs on its own (tweens) stops.
    Event<> onStop;
    // At a test reset only, after onStop: state kept between frames (input) starts afresh.
    Event<> onReset;

    // A rectangle of the finished frame (canvas pixels, origin bottom-left) as a new texture
    // (rows bottom first). Meant for end-of-frame routines; the frame is drawn first if it
    // has not been drawn yet. Parts outside the canvas read as black.
    std::shared_ptr<Texture> readPixels(Rect canvasRect, Texture::Format format = Texture::RGBA32);
    // The whole canvas as a PNG file.
    bool saveCanvasPNG(const std::string& path);

    // Tests: back to an empty world and time zero (the back end stays).
    void resetForTests();

private:
    void draw();
    EngineOptions options_;
    std::unique_ptr<Display> display_;
    bool drawnThisFrame_ = false;
    bool quit_ = false;
    int exitCode_ = 0;
};

}  // namespace platform
