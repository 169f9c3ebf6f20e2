// The role banner of a partner game: when the dialogue starts, both tablets say which role
// their own player has and which the partner has (the lobby drew them from the story's two
// roles), for `roleBannerTime` seconds of game time.
#include <string>
#include <vector>

#include "model/app_data.h"
#include "model/session.h"
#include "platform/base/log.h"
#include "platform/core/time.h"
#include "platform/i18n/localization.h"
#include "screens/story/dialogue_screen.h"
#include "text/language_manager_extension.h"

namespace Brightfield {

std::vector<std::string> DialogueScreen::RoleNames() {
    const std::string own(SpeakersName(Session::ActiveRole));
    std::string partnerRole;
    if (const ScenarioPack* pack = AppData::At(AppData::Scenarios(), Session::ActiveStoryIndex))
        for (const std::string& role : pack->roles)
            if (role != own && partnerRole.empty()) partnerRole = role;
    return {own, partnerRole};
}

platform::Routine DialogueScreen::ShowRoleBanner() {
    platform::GameObject* banner = roleBanner.get();
    if (!banner) co_return;
    std::vector<std::string> roles = RoleNames();
    if (roles[1].empty()) {
        platform::log("Dialogue: the story has no second role to name in the role banner");
        co_return;
    }
    if (auto* label = banner->getComponentInChildren<platform::Text>(true))
        label->text = LanguageManagerExtension::TextWithWords(platform::LocalizationManager::instance(),
                                                              "UI_Dialogue_Role", roles);
    banner->setActive(true);
    UpdateFont();
    float left = roleBannerTime;
    while (left > 0) {
        co_await platform::nextFrame();
        left -= platform::Time::deltaTime();
    }
    if (auto* shown = roleBanner.get()) shown->setActive(false);
}

}  // namespace Brightfield
