#pragma once
// OwnAnnouncement: the player's own "Info" in a room of the partner inbox, kept by the online
// services rather than by the lobby screen, so that what becomes of it does not depend on the
// screen still being there when a reply comes.
//
// The contract:
// - Announce() sends a new "Info" to the whole room. Once it is stored it is the current one,
//   and the one it replaces is deleted (a refresh: send the new one, then delete the old).
// - Withdraw() ends the announcement: the current "Info" is deleted, and an "Info" whose send
//   is still out is deleted as soon as its reply names its id, whenever that comes.
// - A deletion that does not reach the server keeps its ids: they are deleted again at the
//   start of the next visit (a hook of StartNewVisit runs DeleteLeftovers) or at the next
//   Announce() in that room.
// - Every completion runs on the main thread, from the game-server client's frame update.
#include <string>
#include <vector>

#include "platform/io/json.h"
#include "services/online/inbox_call.h"

namespace Brightfield::OwnAnnouncement {

// Sends {command "Info", content `record`} to "Any" in `room`; the call's reply is the send's.
InboxCall Announce(const std::string& room, const platform::Json& record);

// The id of the stored "Info" that counts now ("" when none is known).
const std::string& CurrentId();

// `id`, listed in `room` as sent by this player, becomes the current "Info" when none is known
// (a send that failed may have been stored all the same); otherwise nothing changes.
void Adopt(const std::string& room, const std::string& id);

// `id` was deleted together with other messages (the handshake's last step): it is no longer
// the current one.
void Deleted(const std::string& id);

// The player left the room: see the contract above.
void Withdraw();

// Withdraw(), then every id still to delete is deleted again (the start of a visit).
void DeleteLeftovers();

// The ids whose deletion has not been confirmed yet, in every room (tests).
std::vector<std::string> PendingDeletions();

}  // namespace Brightfield::OwnAnnouncement
