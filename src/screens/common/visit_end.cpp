#include "screens/common/visit_end.h"

#include "platform/base/log.h"
#include "screens/common/base_screen.h"
#include "services/online/nakama_service.h"
#include "services/online/own_announcement.h"

namespace Brightfield {

void LeaveVisit() {
    if (BaseScreen* screen = BaseScreen::Instance()) screen->SendAnalytics();
    BaseScreen::ChangeScene(Scenes::FakeSplash);
}

void EndVisit(const OwnInboxMessage& own, platform::Ref<platform::Component> owner,
              std::function<void()> onNotRemoved) {
    if (own.id.empty()) {
        LeaveVisit();
        return;
    }
    platform::log("[Nakama] Delete info message id! ");
    NakamaService::DeleteInbox(
        own.room, {own.id},
        [owner, id = own.id](const platform::Json&) {
            OwnAnnouncement::Deleted(id);  // the next visit has nothing left to delete
            // A reply after its pop-up or screen has gone changes nothing.
            if (owner) LeaveVisit();
        },
        [owner, onNotRemoved] {
            if (owner && onNotRemoved) onNotRemoved();
        });
}

}  // namespace Brightfield
