#pragma once
// The language screen: one button per language that is both in the localization table and in
// the catalogue (catalogue order, exact English name), built on the first frame; the device's
// language, when the table has it, is made current first.
#include <vector>

#include "platform/i18n/localization.h"
#include "platform/ui/widgets.h"
#include "screens/common/base_screen.h"

namespace Brightfield {

class LanguageScreen : public BaseScreen {
public:
    void Back();

    platform::Ref<platform::Button> btnLanguageTemplate;
    platform::Ref<platform::GameObject> conLanguages;
    std::vector<platform::Ref<platform::Button>> languageButtons;
    bool isLanguageInitialized = false;
    std::vector<platform::LanguageRecord> availableLanguages;
    platform::LocalizationManager* languageManager = nullptr;

protected:
    void declare(platform::Fields& f) override;
    void OnUpdate() override;

private:
    void InitLanguage();
    void PopulateButton();
    void Choose(const platform::LanguageRecord& language);
};

}  // namespace Brightfield
