/*
 * Keeps one process-wide clock that each beginFrame() moves on and the getters read. The step is
 * either the fixed one or the steady-clock time since the previous frame, and it feeds an unscaled
 * and a scaled pair of values. Between calls these stay put, except that realtimeSinceStartup()
 * keeps running when the real clock is in use.
 */
#include "platform/core/time.h"

#include <algorithm>
#include <chrono>

namespace platform {
namespace {
struct Clock {
    double fixed = 0;
    float scale = 1;
    float dt = 0, unscaledDt = 0;
    double time = 0, realtime = 0;
    int64_t frames = 0;
    std::chrono::steady_clock::time_point last{};
    bool started = false;
};
Clock& clock() {
    static Clock c;
    return c;
}
}  // namespace

float Time::deltaTime() { return clock().dt; }
float Time::unscaledDeltaTime() { return clock().unscaledDt; }
float Time::timeScale() { return clock().scale; }
void Time::setTimeScale(float scale) { clock().scale = std::max(0.0f, scale); }
double Time::time() { return clock().time; }
double Time::realtimeSinceStartup() {
    auto& c = clock();
    if (c.fixed > 0 || !c.started) return c.realtime;
    // Between frames the real clock keeps running.
    auto now = std::chrono::steady_clock::now();
    return c.realtime + std::chrono::duration<double>(now - c.last).count();
}
int64_t Time::frameCount() { return clock().frames; }
void Time::setFixedStep(double step) { clock().fixed = std::max(0.0, step); }
double Time::fixedStep() { return clock().fixed; }

void Time::beginFrame() {
    auto& c = clock();
    double step;
    if (c.fixed > 0) {
        step = c.fixed;
    } else {
        auto now = std::chrono::steady_clock::now();
        step = c.started ? std::chrono::duration<double>(now - c.last).count() : 0;
        // After a stall of 0.25 s at scale 0.5, unscaledDt is 0.1 and dt is 0.05.
        step = std::min(step, 0.1);
        c.last = now;
        c.started = true;
    }
    c.unscaledDt = static_cast<float>(step);
    c.dt = static_cast<float>(step * c.scale);
    c.realtime += step;
    c.time += step * c.scale;
    ++c.frames;
}

void Time::reset() {
    auto& c = clock();
    double fixed = c.fixed;
    // started falls back to false, so on the real clock the next frame has length 0.
    c = Clock{};
    c.fixed = fixed;
}

}  // namespace platform
