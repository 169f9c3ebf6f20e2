#pragma once
// What the frame loop draws into and reads back from: a window or an offscreen canvas. The
// engine core knows only this interface; the program picks the implementation (the SDL one:
// platform/sdl/engine_start.h) and hands it to Engine::start.
#include <cstdint>
#include <vector>

namespace platform {

class Display {
public:
    virtual ~Display() = default;
    // Feeds the platform's events to the input; false when the user closed the window.
    virtual bool pollEvents() { return true; }
    virtual bool isWindow() const { return false; }
    // Draws the scene's widgets into the canvas.
    virtual void draw() = 0;
    // Shows the drawn canvas (windows only).
    virtual void present() {}
    // RGBA pixels of a canvas rectangle (origin top-left), rows top first; false (with a log
    // line naming the cause) when the pixels cannot be read.
    virtual bool readPixels(int x, int y, int w, int h, std::vector<uint8_t>& rgba) = 0;
};

}  // namespace platform
