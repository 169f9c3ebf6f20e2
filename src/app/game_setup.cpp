/*
 * Loads the localization table when a content folder has one, otherwise logs and goes on, then
 * copies the analytics address from the settings into Session.
 */
#include "app/game_setup.h"

#include "model/session.h"
#include "platform/base/log.h"
#include "platform/i18n/localization.h"
#include "platform/io/resources.h"
#include "platform/io/settings.h"

namespace Brightfield {

void SetUpGame() {
    if (auto table = platform::Resources::find("localization.csv"))
        platform::LocalizationManager::instance().load(table->string());
    else platform::log("No localization.csv in the content folders: the game has no texts");
    Session::AnalyticsURL = platform::Settings::current().analytics.url;
}

}  // namespace Brightfield
