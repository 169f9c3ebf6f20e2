#pragma once
// Small components used by many screens: the busy indicator, the mascot's spot, the line of
// an empty list and links inside text labels.
#include <vector>

#include "platform/base/math.h"
#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/ref.h"
#include "platform/ui/pointer.h"
#include "platform/ui/widgets.h"

namespace Brightfield {

// A busy indicator: `loading` spins (one turn a second, endlessly) from the start.
class Loading : public platform::Component {
public:
    platform::Ref<platform::GameObject> loading;
    void Show();  // activates the component's own object
    void Hide();

protected:
    void declare(platform::Fields& f) override;
    void start() override;
};

// Places the mascot at one of its authored spots, chosen at random when it starts.
class Mascot : public platform::Component {
public:
    std::vector<platform::Vec2> positions;  // anchored positions
    std::vector<platform::Vec3> scales;     // the matching scales

protected:
    void declare(platform::Fields& f) override;
    void start() override;
};

// Shows `line` only while `list` has no active child: the words an empty list stands for
// ("waiting for ..."), gone as soon as an entry comes.
class EmptyListLine : public platform::Component {
public:
    platform::Ref<platform::GameObject> list;
    platform::Ref<platform::GameObject> line;

protected:
    void declare(platform::Fields& f) override;
    void update() override;
};

// Opens the link the player taps inside its text label.
class TextHyperlink : public platform::Component, public platform::PointerClickHandler {
public:
    platform::Ref<platform::Text> text;
    void onPointerClick(const platform::PointerEvent& e) override;

protected:
    void awake() override;
};

// Spins an object endlessly: -360 degrees about its forward axis per second, linear.
void SpinForever(platform::GameObject& object);

}  // namespace Brightfield
