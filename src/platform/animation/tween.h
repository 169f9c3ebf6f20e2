#pragma once
// Tweens bound to their target: a tween dies with its target object (or component).
//
//   platform::tween::moveBy(hand, {0, 10, 0}, 0.5f)            // relative, blendable
//       .ease(platform::Ease::InCubic).loops(-1, platform::LoopType::Yoyo);
//   platform::tween::rotateBy(spinner, {0, 0, -360}, 1.0f)     // added to the local rotation
//       .ease(platform::Ease::Linear).loops(-1, platform::LoopType::Incremental);
//   platform::tween::scaleTo(box, {1, 1, 1}, 1.0f).from({0, 0, 0})
//       .ease(platform::Ease::OutBack).onComplete([this] { isBoxTweening = false; });
//
// Tweens advance once per frame with the scaled frame time, after routines. Loops: count -1
// is endless; Restart starts each loop again from the start, Yoyo plays back and forth,
// Incremental continues from where the previous loop ended. onComplete runs once, after the
// last loop (never for endless tweens, nor for killed ones).
#include <array>
#include <cstdint>
#include <functional>

#include "platform/animation/ease.h"
#include "platform/base/math.h"
#include "platform/core/object.h"

namespace platform {

class GameObject;

enum class LoopType { Restart, Yoyo, Incremental };

class Tween {
public:
    Tween() = default;
    explicit Tween(uint64_t id) : id_(id) {}

    Tween& ease(Ease e);
    Tween& loops(int count, LoopType type = LoopType::Restart);
    Tween& delay(float seconds);
    Tween& onComplete(std::function<void()> fn);
    // Replaces the start value (absolute tweens) and applies it at once.
    Tween& from(Vec3 start);
    Tween& from(float start);
    Tween& unscaled();  // advance with real time

    bool active() const;
    void kill();
    void complete();  // jumps to the end (finite tweens) and calls onComplete
    uint64_t id() const { return id_; }

private:
    uint64_t id_ = 0;
};

namespace tween {
using Value = std::array<float, 4>;
// A tween of any values: get/set read and write the target's value. `relative` tweens add
// (end - start) blended: each step adds the eased change since the last step.
Tween custom(const Object& target, std::function<Value()> get, std::function<void(Value)> set,
             Value endOrDelta, float duration, bool relative);

// Relative, blendable move by a canvas (world) vector.
Tween moveBy(GameObject& target, Vec3 worldDelta, float duration);
Tween move(GameObject& target, Vec3 worldPosition, float duration);
Tween localMove(GameObject& target, Vec3 localPosition, float duration);
Tween localMoveX(GameObject& target, float x, float duration);
Tween localMoveY(GameObject& target, float y, float duration);
Tween anchorPos(GameObject& target, Vec2 anchoredPosition, float duration);
// Adds Euler angles to the local rotation (about the local axes).
Tween rotateBy(GameObject& target, Vec3 eulerDelta, float duration);
Tween localRotate(GameObject& target, Vec3 euler, float duration);
Tween scaleTo(GameObject& target, Vec3 scale, float duration);
Tween floatTo(const Object& owner, float& value, float end, float duration);

void killTweensOf(const Object& target, bool complete = false);
int activeCount();
int countOf(const Object& target);
void killAll();
// Engine: advance every tween by one frame.
void update();
}  // namespace tween

}  // namespace platform
