/*
 * Holds the easing curves that tweens use to turn linear time into progress. The polynomial curves
 * are constexpr and defined here, while the sine curves and apply, which picks a curve by its Ease
 * value, are only declared.
 */
#pragma once
// Easing functions: t in 0..1 to progress (0 at 0, 1 at 1; out-back overshoots).
namespace platform {

enum class Ease {
    Linear,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InBack,
    OutBack,
    InOutBack,
    InSine,
    OutSine,
    InOutSine
};

namespace ease {
constexpr float linear(float t) { return t; }
constexpr float inQuad(float t) { return t * t; }
constexpr float outQuad(float t) { return 1 - (1 - t) * (1 - t); }
constexpr float inOutQuad(float t) { return t < 0.5f ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t); }
constexpr float inCubic(float t) { return t * t * t; }
constexpr float outCubic(float t) { return 1 - (1 - t) * (1 - t) * (1 - t); }
constexpr float inOutCubic(float t) { return t < 0.5f ? 4 * t * t * t : 1 - 4 * (1 - t) * (1 - t) * (1 - t); }
inline constexpr float kBack = 1.70158f;
// Dips below 0 before rising: t = 0.5 gives about -0.088, so a tweened value first moves
// backwards.
constexpr float inBack(float t) { return t * t * ((kBack + 1) * t - kBack); }
constexpr float outBack(float t) {
    float u = t - 1;
    return u * u * ((kBack + 1) * u + kBack) + 1;
}
// Each half is a scaled back curve; t = 0.25 gives about -0.1 and t = 0.75 about 1.1.
constexpr float inOutBack(float t) {
    constexpr float s = kBack * 1.525f;
    return t < 0.5f ? (2 * t) * (2 * t) * ((s + 1) * 2 * t - s) / 2
                    : ((2 * t - 2) * (2 * t - 2) * ((s + 1) * (2 * t - 2) + s) + 2) / 2;
}
float inSine(float t);
float outSine(float t);
float inOutSine(float t);
float apply(Ease e, float t);
}  // namespace ease

}  // namespace platform
