#pragma once
// The engine on SDL, as the program and the tests start it: the window (or, headless or
// when no window opens, the offscreen renderer) as the engine's display, drawn by the widget
// draw pass; pointer input, camera textures, tweens, audio and layout joined to the frame
// loop; the engine's own component types registered for scene files.
#include "platform/core/engine.h"

namespace platform {

// false (and a log line) when no renderer can be had.
bool startEngine(const EngineOptions& options);

}  // namespace platform
