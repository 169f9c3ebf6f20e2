#pragma once
// ScreenTitle: the one look and place of a screen's title. On its object it sets the title's
// box and its label's size, colour and alignment, so every screen's title starts at the same
// height in the same size; a title of two lines grows downwards.
#include "platform/base/color.h"
#include "platform/base/math.h"
#include "platform/core/component.h"

namespace Brightfield {

struct TitleStyle {
    float top = 1725;               // canvas y of the box's top edge, under the top buttons
    platform::Vec2 size{960, 190};  // room for two lines
    float fontSize = 64;
    platform::Color color{0x1D / 255.0f, 0x2B / 255.0f, 0x53 / 255.0f, 1};
};

inline constexpr TitleStyle kTitleStyle{};

class ScreenTitle : public platform::Component {
protected:
    void awake() override;
};

}  // namespace Brightfield
