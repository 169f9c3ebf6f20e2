/*
 * Builds colour tweens from a getter and a setter that reach the widget through a Ref.
 */
#include "platform/ui/graphic_tween.h"

namespace platform::tween {

Tween colorTo(Graphic& target, float r, float g, float b, float a, float duration) {
    Ref<Graphic> ref(target);
    return custom(
        target,
        [ref] {
            Color c = ref->color;
            return Value{c.r, c.g, c.b, c.a};
        },
        [ref](Value v) {
            // Skips the write when the widget is gone.
            if (auto* o = ref.get()) o->color = {v[0], v[1], v[2], v[3]};
        },
        Value{r, g, b, a}, duration, false);
}

Tween fadeTo(Graphic& target, float alpha, float duration) {
    // Red, green and blue are taken at the call, so the fade steers back to them if they change
    // meanwhile.
    Color c = target.color;
    return colorTo(target, c.r, c.g, c.b, alpha, duration);
}

}  // namespace platform::tween
