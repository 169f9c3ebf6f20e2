/*
 * Keeps the label on the component's own object in the current language. Each update compares the
 * language code with the one last shown, so the table is searched again only after a change or a
 * direct call of Refresh.
 */
#include "text/localized_text.h"

#include "platform/core/game_object.h"
#include "platform/core/registry.h"
#include "platform/i18n/localization.h"
#include "platform/ui/widgets.h"
#include "text/language_manager_extension.h"

namespace Brightfield {

void LocalizedText::declare(platform::Fields& f) { f.bind("key", key); }

void LocalizedText::start() { Refresh(); }

void LocalizedText::update() {
    if (platform::LocalizationManager::instance().currentLanguage().code != shownLanguage_) Refresh();
}

void LocalizedText::Refresh() {
    auto& manager = platform::LocalizationManager::instance();
    // Noted before the early return, so that a component without a key or label does not refresh
    // again on every frame.
    shownLanguage_ = manager.currentLanguage().code;
    if (key.empty()) return;
    if (auto* label = gameObject().getComponent<platform::Text>()) {
        label->text = LanguageManagerExtension::GetTextValueSpecial(manager, key);
        // The text is prepared for the language's direction, so the label draws in it.
        label->rtl = LanguageManagerExtension::IsArabic(manager);
    }
}

}  // namespace Brightfield

PLATFORM_COMPONENT(Brightfield::LocalizedText, "LocalizedText");
