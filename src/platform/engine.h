#pragma once
// The frame loop. Each frame, in this order: input (then camera textures, HTTP completions
// and onPoll listeners); (awake happens as components appear);
// start of components before their first update; update; routines; tweens; render;
// end-of-frame routines (screen capture reads the finished image here); deferred
// destruction; the pending scene load.
#include <functional>
#include <memory>
#include <string>

#include "platform/event.h"
#include "platform/math.h"
#include "platform/texture.h"

namespace platform {

class Backend;
class DrawPass;

struct EngineOptions {
    bool headless = true;       // offscreen renderer, no window
    bool fullscreen = false;
    double fixedStep = 1.0 / 60;   // 0: real clock
    // Headless only: draw every frame (otherwise only when a picture of the frame is read).
    bool drawEveryFrame = false;
};

class Engine {
public:
    static Engine& get();

    // Opens the back end. false (and a log line) when it cannot.
    bool start(const EngineOptions& options);
    void shutdown();
    bool started() const { return backend_ != nullptr; }

    void frame();
    void runFrames(int count);
    // Runs frames until quit() (or the window closes); returns the exit code.
    int run();
    void quit(int exitCode = 0);
    bool quitRequested() const { return quit_; }
    int exitCode() const { return exitCode_; }

    // Called once per frame right after input, for network polls and other services.
    Event<> onPoll;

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
    std::unique_ptr<Backend> backend_;
    std::unique_ptr<DrawPass> drawPass_;
    bool drawnThisFrame_ = false;
    bool quit_ = false;
    int exitCode_ = 0;
};

}  // namespace platform
