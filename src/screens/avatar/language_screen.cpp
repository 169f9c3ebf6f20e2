/*
 * Lets the visitor pick the language for the rest of the visit. The first update does the whole
 * set-up: it starts the music, picks a starting language, reads the localization table and builds
 * the buttons. A tap then makes its language current, stores the language's code in Session and
 * goes to the Age scene. The manager pointer and the language list are filled during set-up, and
 * the button code and the tap handler depend on them.
 */
#include "screens/avatar/language_screen.h"

#include <algorithm>

#include "model/app_data.h"
#include "model/session.h"
#include "platform/base/log.h"
#include "platform/base/strings.h"
#include "platform/core/registry.h"
#include "platform/core/scene.h"
#include "platform/i18n/arabic_shaper.h"
#include "platform/io/resources.h"
#include "services/audio_controller.h"

PLATFORM_SCREEN(Brightfield::LanguageScreen, "LanguageScreen");

namespace Brightfield {

void LanguageScreen::declare(platform::Fields& f) {
    BaseScreen::declare(f);
    f.bind("btnLanguageTemplate", btnLanguageTemplate);
    f.bind("conLanguages", conLanguages);
    f.handler("Back", [this] { Back(); });
}

// Asks for the set-up on every frame; the flag makes each call after the first return at once.
void LanguageScreen::OnUpdate() {
    BaseScreen::OnUpdate();
    InitLanguage();
}

void LanguageScreen::InitLanguage() {
    if (isLanguageInitialized) return;
    AudioController::PlayBGM("BGM_Main");
    // Set before the work is done, so a set-up that finds an empty table is not tried again on the
    // next frame.
    isLanguageInitialized = true;
    languageManager = &platform::LocalizationManager::instance();
    // When the system's language is not found, the manager's current language stays as it is.
    if (auto system = languageManager->systemLanguage()) languageManager->setLanguage(*system);
    // The screen's start applied the previous visitor's language; the labels take the
    // font and direction of the one now current.
    UpdateFont();
    if (languageManager->languageCount() == 0)
        platform::log("Error: no languages have been created in the localization table");
    else availableLanguages = languageManager->languages();
    PopulateButton();
}

// Does nothing for an empty table, which InitLanguage has already logged.
void LanguageScreen::PopulateButton() {
    if (languageManager->languageCount() == 0) return;
    auto* templ = btnLanguageTemplate.get();
    if (!templ || !conLanguages) {
        platform::log("LanguageScreen: the button template or its container is missing");
        return;
    }
    for (const LanguageData& entry : AppData::Languages()) {
        auto match =
            std::find_if(availableLanguages.begin(), availableLanguages.end(),
                         [&](const platform::LanguageRecord& l) { return l.englishName == entry.language; });
        if (match == availableLanguages.end()) continue;
        // A copy of the record, so that the tap handler owns its data and does not point into
        // availableLanguages.
        const platform::LanguageRecord language = *match;
        platform::GameObject* copy = platform::instantiate(templ->gameObject(), conLanguages.get());
        if (!copy) continue;
        // Makes the button visible even if the scene keeps the template itself hidden.
        copy->setActive(true);
        auto* button = copy->getComponent<platform::Button>();
        if (auto* image = copy->getComponent<platform::Image>())
            if (const LanguageData* data = AppData::GetLanguageData(language.englishName))
                image->sprite = platform::Resources::sprite(data->btnSprite);
        if (button) button->onClick.add(*this, [this, language] { Choose(language); });
        std::string englishLower = platform::lower(language.englishName);
        if (auto* label = copy->getComponentInChildren<platform::Text>(true)) {
            if (const LanguageData* data = AppData::GetLanguageData(englishLower)) label->font = data->font;
            // Searching the lower-case name finds the word whatever its capitals and whatever
            // follows it, so "Arabic (Egypt)" would match too.
            bool arabic = englishLower.find("arabic") != std::string::npos;
            // The shaped name is in display order for a label that draws left to right.
            label->rtl = false;
            label->text = arabic ? platform::shapeArabic(language.nativeName) : language.nativeName;
        }
        copy->setName(language.englishName);
        // Only copies that carry a Button, and so can be tapped, are listed here.
        if (button) languageButtons.emplace_back(button);
    }
}

// The language is made current first, because the code stored in Session is read back from the
// manager.
void LanguageScreen::Choose(const platform::LanguageRecord& language) {
    languageManager->setLanguage(language);
    AudioController::PlaySFX("SFX_Next");
    Session::ActiveLanguage = languageManager->currentLanguage().code;
    ChangeScene(Scenes::Age);
}

// This is the first of the choice screens, so Back plays its sound and stays here.
void LanguageScreen::Back() {
    AudioController::PlaySFX("SFX_Back");
    platform::log("No back to splash");
}

}  // namespace Brightfield
