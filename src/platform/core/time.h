#pragma once
// Frame time. deltaTime() is scaled by timeScale(); realtime is not. With a fixed step
// (tests, --headless) every frame lasts exactly that step in both clocks, so runs are
// deterministic; otherwise the steady clock is read at the start of every frame.
#include <cstdint>

namespace platform {

class Time {
public:
    static float deltaTime();  // scaled seconds of this frame
    static float unscaledDeltaTime();
    static float timeScale();
    static void setTimeScale(float scale);
    static double time();                  // scaled seconds since start (this frame's start)
    static double realtimeSinceStartup();  // unscaled seconds since start
    static int64_t frameCount();           // frames begun so far

    // step > 0: fixed step; 0: the real clock (frame time capped at 0.1 s).
    static void setFixedStep(double step);
    static double fixedStep();

    // Engine: start a new frame (advances the clocks and frameCount).
    static void beginFrame();
    static void reset();  // tests: back to zero, fixed step kept
};

}  // namespace platform
