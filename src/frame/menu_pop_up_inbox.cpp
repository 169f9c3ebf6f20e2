// The menu's removal of the lobby's info message from the partner inbox.
#include "frame/menu_pop_up.h"

#include "platform/log.h"

namespace Brightfield {

void MenuPopUp::deleteInfoMessage(std::function<void()> onDeleted) {
    // The partner inbox is not part of this build yet: nothing was stored, so nothing to remove.
    platform::log("[Nakama] Inbox not available; info message " + infoMessageId + " of room " +
                  scenarioName + " kept");
    onDeleted();
}

}  // namespace Brightfield
