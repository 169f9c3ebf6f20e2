#include "frame/game_setup.h"

#include "frame/session.h"
#include "platform/engine.h"
#include "platform/http.h"
#include "platform/localization.h"
#include "platform/log.h"
#include "platform/resources.h"
#include "platform/settings.h"

namespace Brightfield {

void PollNetworkEachFrame() {
    static bool hooked = false;
    if (hooked) return;
    hooked = true;
    platform::Engine::get().onPoll.add([] { platform::Http::poll(); });
}

void SetUpGame() {
    if (auto table = platform::Resources::find("localization.csv"))
        platform::LocalizationManager::instance().load(table->string());
    else
        platform::log("No localization.csv in the content folders: the game has no texts");
    Session::AnalyticsURL = platform::Settings::current().analytics.url;
    PollNetworkEachFrame();
}

}  // namespace Brightfield
