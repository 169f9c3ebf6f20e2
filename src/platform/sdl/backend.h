#pragma once
// The two back ends that show the canvas: an SDL window (hardware renderer, software
// fallback, the canvas letterboxed into it) and an offscreen SDL software renderer drawing
// into a surface (no display needed: --headless, tests, CI).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/letterbox.h"

struct SDL_Renderer;

namespace platform {

class Backend {
public:
    virtual ~Backend() = default;
    virtual SDL_Renderer* renderer() = 0;
    virtual void beginDraw() {}  // makes the canvas the render target
    virtual void present() {}    // shows the canvas (window)
    // Feeds pointer events to Input; false when the user closed the window.
    virtual bool pollEvents() { return true; }
    // RGBA pixels of a canvas rectangle (SDL coordinates: origin top-left), rows top first.
    bool readPixels(int x, int y, int w, int h, std::vector<uint8_t>& rgba);
    virtual bool isWindow() const { return false; }
    // True once after the canvas's pixels may have been lost or its window resized: the next
    // frame repaints it whole.
    virtual bool takeCanvasReset() { return false; }
};

// How the window shows. Fullscreen covers the desktop (with or without a window manager), the
// whole canvas letterboxed in it. A kiosk is fullscreen with no cursor; closing the window does
// nothing there, only the exit chord (a KeyChord text) ends the run.
struct WindowOptions {
    bool fullscreen = false;
    bool kiosk = false;
    std::string exitChord;
};

std::unique_ptr<Backend> makeOffscreenBackend();
// nullptr (and a log line) when no window can be opened.
std::unique_ptr<Backend> makeWindowBackend(const WindowOptions& options);

}  // namespace platform
