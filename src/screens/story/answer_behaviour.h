#pragma once
// AnswerBehaviour: the component of one answer button of the dialogue. Its click runs the
// answer row it stands for on the running dialogue screen.
#include "model/scenario.h"
#include "platform/core/component.h"

namespace Brightfield {

class AnswerBehaviour : public platform::Component {
public:
    ScenarioData next;  // the answer row this button stands for

    void Select();

protected:
    void declare(platform::Fields& f) override;
    // Wires the button's click to Select() unless the scene file already does.
    void awake() override;
};

}  // namespace Brightfield
