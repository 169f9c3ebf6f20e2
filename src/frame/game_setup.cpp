/*
 * Looks up the localization table and loads it, or logs its absence and carries on; the settings'
 * analytics address then goes into Session either way.
 */
#include "frame/game_setup.h"

#include "frame/session.h"
#include "platform/localization.h"
#include "platform/log.h"
#include "platform/resources.h"
#include "platform/settings.h"

namespace Brightfield {

void SetUpGame() {
    if (auto table = platform::Resources::find("localization.csv"))
        platform::LocalizationManager::instance().load(table->string());
    else
        platform::log("No localization.csv in the content folders: the game has no texts");
    Session::AnalyticsURL = platform::Settings::current().analytics.url;
}

}  // namespace Brightfield
