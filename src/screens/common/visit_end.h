#pragma once
// The end of a visit, the same whether the player quits from the menu or walks away: the
// visit's analytics record goes out, the player's own "Info" leaves the lobby room's inbox
// (when there is one), and the attract screen starts the next visit.
#include <functional>
#include <string>

#include "platform/core/component.h"
#include "platform/core/ref.h"

namespace Brightfield {

// The player's own "Info" in a story's inbox room; an empty id: none was sent.
struct OwnInboxMessage {
    std::string id;
    std::string room;
};

// Without a message the visit ends at once. Otherwise the message is removed first and the
// visit ends once it is gone; a reply that comes after `owner` is gone changes nothing.
// When the removal fails, `onNotRemoved` runs instead of the end (it may call LeaveVisit).
void EndVisit(const OwnInboxMessage& own, platform::Ref<platform::Component> owner,
              std::function<void()> onNotRemoved);

// Sends the visit's analytics record and changes to the attract screen.
void LeaveVisit();

}  // namespace Brightfield
