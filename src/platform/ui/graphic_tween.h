#pragma once
// Tweens of a widget's colour, bound to the widget like every tween (see tween.h).
#include "platform/animation/tween.h"
#include "platform/ui/widgets.h"

namespace platform::tween {

Tween colorTo(Graphic& target, float r, float g, float b, float a, float duration);
Tween fadeTo(Graphic& target, float alpha, float duration);

}  // namespace platform::tween
