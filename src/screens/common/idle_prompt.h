#pragma once
// IdlePrompt: the "Are you still there?" pop-up the idle watch shows over a screen nobody has
// touched for a while. Made from the template "IdlePrompt" under the scene's canvas: an
// opaque backdrop over the whole screen (the player's face and avatar stay hidden behind it,
// and no tap reaches the screen below), a panel with the question and the seconds left.
#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/ref.h"
#include "platform/ui/widgets.h"

namespace Brightfield {

class IdlePrompt : public platform::Component {
public:
    // Makes the prompt under the loaded scene's canvas (nullptr, with a log line, when the
    // template is missing or holds no IdlePrompt).
    static IdlePrompt* Make();

    // Shows the whole seconds left (Arabic-Indic digits for Arabic).
    void ShowSeconds(int seconds);

    platform::Ref<platform::Text> count;

protected:
    void declare(platform::Fields& f) override;
};

}  // namespace Brightfield
