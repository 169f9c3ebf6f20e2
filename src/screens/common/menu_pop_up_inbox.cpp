// The menu's removal of the lobby's info message from the partner inbox.
#include "screens/common/menu_pop_up.h"

#include "platform/base/log.h"
#include "services/online/nakama_service.h"
#include "services/online/own_info.h"

namespace Brightfield {

void MenuPopUp::deleteInfoMessage(std::function<void()> onDeleted) {
    platform::Ref<MenuPopUp> self(this);
    NakamaService::DeleteInbox(
        scenarioName, {infoMessageId},
        [self, onDeleted, id = infoMessageId](const platform::Json&) {
            OwnInfo::Deleted(id);  // the next visit has nothing left to delete
            // A reply after the pop-up was closed or its scene left changes nothing.
            if (self) onDeleted();
        },
        [self] {
            // The deletion did not go through: Quit may be pressed again.
            if (auto* popUp = self.get()) popUp->isBusy = false;
        });
}

}  // namespace Brightfield
