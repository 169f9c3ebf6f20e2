/*
 * Opens one menu per scene and runs its buttons. Appear gets the pop-up through Instance, which
 * finds or makes it, and stores the inbox message that Quit later passes to EndVisit. While that
 * message is being deleted isBusy blocks a second Quit, and a failed deletion releases it.
 */
#include "screens/common/menu_pop_up.h"

#include "platform/base/log.h"
#include "platform/core/registry.h"
#include "platform/core/scene.h"
#include "platform/i18n/localization.h"
#include "screens/common/base_screen.h"
#include "screens/common/visit_end.h"
#include "text/language_manager_extension.h"

PLATFORM_COMPONENT(Brightfield::MenuPopUp, "MenuPopUp");

namespace Brightfield {

void MenuPopUp::declare(platform::Fields& f) {
    Component::declare(f);
    f.bind("label", label);
    f.handler("About", [this] { About(); });
    f.handler("Quit", [this] { Quit(); });
    f.handler("Close", [this] { Close(); });
}

MenuPopUp* MenuPopUp::Instance() {
    if (!instance) {
        // A pop-up already in the scene is taken over before a copy is made, so there are not two
        // menus.
        if (auto* found = platform::findObjectOfType<MenuPopUp>()) {
            instance = found;
        } else {
            auto* canvas = platform::findObjectOfType<platform::Canvas>();
            platform::GameObject* copy =
                platform::instantiate("MenuPopUp", canvas ? &canvas->gameObject() : nullptr);
            if (copy) instance = copy->getComponentInChildren<MenuPopUp>(true);
            if (copy && !instance) {
                platform::log("MenuPopUp: the \"MenuPopUp\" template has no MenuPopUp");
                // A copy without the component could never be closed by Close, so it is removed
                // here and Instance returns null.
                platform::destroy(*copy);
            }
            // The new labels take the language's font and direction, like the screen's own.
            if (instance)
                if (auto* screen = BaseScreen::Instance()) screen->UpdateFont();
        }
    }
    return instance.get();
}

MenuPopUp* MenuPopUp::Current() { return instance.get(); }

void MenuPopUp::Appear(const std::string& messageId, const std::string& roomName) {
    MenuPopUp* popUp = Instance();
    if (!popUp) return;
    // An empty id leaves a stored id and room untouched, so opening the menu again through
    // BaseScreen::Menu does not lose the message Quit has to remove.
    if (!messageId.empty()) {
        popUp->infoMessageId = messageId;
        popUp->scenarioName = roomName;
    }
    platform::log(popUp->gameObject().path() + " (MenuPopUp)");
}

void MenuPopUp::About() {
    if (auto* text = label.get())
        text->text = LanguageManagerExtension::GetTextValueSpecial(platform::LocalizationManager::instance(),
                                                                   "PopUp_About_Detail");
    // Run after the text is replaced, so the label has the current language's font and direction.
    if (auto* screen = BaseScreen::Instance()) screen->UpdateFont();
}

void MenuPopUp::Quit() {
    if (isBusy) return;
    // Busy only when there is a message to delete; without one EndVisit leaves at once and no
    // reply would ever clear the flag.
    isBusy = !infoMessageId.empty();
    // The reply may come after Close has destroyed the pop-up, so the callback holds a Ref and
    // checks it instead of using this.
    platform::Ref<MenuPopUp> self(this);
    EndVisit({infoMessageId, scenarioName}, self, [self] {
        // The message is still there: Quit may be pressed again.
        if (auto* popUp = self.get()) popUp->isBusy = false;
    });
}

void MenuPopUp::Close() {
    // Cleared before the object is destroyed, so the next Appear looks for or makes a pop-up
    // instead of reusing this one.
    instance.reset();
    platform::destroy(gameObject());
}

}  // namespace Brightfield
