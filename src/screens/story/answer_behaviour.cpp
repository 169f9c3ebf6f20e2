/*
 * Turns a click on an answer button into the next step of the dialogue, attaching the click in
 * code when the scene has not wired it.
 */
#include "screens/story/answer_behaviour.h"

#include <algorithm>

#include "platform/core/fields.h"
#include "platform/core/registry.h"
#include "platform/ui/widgets.h"
#include "screens/story/dialogue_screen.h"

PLATFORM_COMPONENT(Brightfield::AnswerBehaviour, "AnswerBehaviour");

namespace Brightfield {

void AnswerBehaviour::declare(platform::Fields& f) {
    platform::Component::declare(f);
    // awake() looks for this same name among the button's listeners, so the two strings must
    // change together.
    f.handler("Select", [this] { Select(); });
}

void AnswerBehaviour::awake() {
    auto* button = getComponent<platform::Button>();
    if (!button) return;
    const auto& listeners = button->persistentListeners();
    bool wired =
        std::any_of(listeners.begin(), listeners.end(), [](const auto& l) { return l.handler == "Select"; });
    // Adding the listener to a wired button would run Select() twice for one click.
    if (!wired) button->onClick.add(*this, [this] { Select(); });
}

void AnswerBehaviour::Select() {
    // The button goes with the others; the row is copied first.
    ScenarioData row = next;
    DialogueScreen::ClearAnswers();
    DialogueScreen::NextScenario(row);
}

}  // namespace Brightfield
