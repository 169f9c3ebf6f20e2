/*
 * Makes the idle pop-up from its template and writes the countdown into its label. Make returns
 * either a complete prompt or nullptr with nothing left in the scene, and IdleWatch relies on that
 * null to end the visit at once. IdleWatch then calls ShowSeconds as the time runs down.
 */
#include "screens/common/idle_prompt.h"

#include <string>

#include "model/session.h"
#include "platform/base/log.h"
#include "platform/core/registry.h"
#include "platform/core/scene.h"
#include "platform/i18n/arabic_shaper.h"
#include "screens/common/base_screen.h"
#include "text/language_manager_extension.h"

PLATFORM_COMPONENT(Brightfield::IdlePrompt, "IdlePrompt");

namespace Brightfield {

void IdlePrompt::declare(platform::Fields& f) {
    Component::declare(f);
    f.bind("count", count);
}

IdlePrompt* IdlePrompt::Make() {
    auto* canvas = platform::findObjectOfType<platform::Canvas>();
    // Without a canvas the copy is still made, with no parent.
    platform::GameObject* copy =
        platform::instantiate("IdlePrompt", canvas ? &canvas->gameObject() : nullptr);
    if (!copy) {
        platform::log("IdlePrompt: no \"IdlePrompt\" template");
        return nullptr;
    }
    auto* prompt = copy->getComponentInChildren<IdlePrompt>(true);
    if (!prompt) {
        platform::log("IdlePrompt: the \"IdlePrompt\" template has no IdlePrompt");
        // The copy is already in the scene here, so it must be destroyed before giving up.
        platform::destroy(*copy);
        return nullptr;
    }
    // The new labels take the language's font and direction, like the screen's own.
    if (auto* screen = BaseScreen::Instance()) screen->UpdateFont();
    return prompt;
}

void IdlePrompt::ShowSeconds(int seconds) {
    platform::Text* label = count.get();
    if (!label) return;
    std::string digits = std::to_string(seconds);
    // Arabic digits are shaped first and the shaped text is then reversed; other languages show
    // the plain number, so 10 becomes "10".
    label->text = Session::IsArabic()
                      ? LanguageManagerExtension::ReverseText(platform::shapeArabic(digits, false, true))
                      : digits;
}

}  // namespace Brightfield
