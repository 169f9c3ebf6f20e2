#pragma once
// What the dialogue asks of the game-server client in partner play: the connection state,
// the local user id, the partner game's room, and the two inbox calls (send one message,
// list the room's messages for this player). The game-server client provides the real one
// and installs it; until one is installed the dialogue sees an offline client (never
// connected, no id, calls dropped), which is also what solo play without a server needs.
// Completions run on the main thread. A send that fails reports it through `onFailed`, told
// whether the message may have been stored all the same (the call timed out or broke after it
// went out); a failed load never completes.
#include <functional>
#include <memory>
#include <string>

#include "platform/io/json.h"

namespace Brightfield {

class PartnerInbox {
public:
    using Json = platform::Json;
    using Reply = std::function<void(const Json& reply)>;
    using Failed = std::function<void(bool mayHaveBeenStored)>;

    virtual ~PartnerInbox() = default;

    virtual bool IsConnected() const = 0;
    virtual std::string ID() const = 0;        // empty while not connected
    virtual std::string RoomName() const = 0;  // the room of the running partner game
    // "send_hub_inbox": stores {command, sender, recipient, content: data} in the room.
    virtual void SendInbox(const std::string& roomName, const std::string& recipientId,
                           const std::string& command, const Json& data, Reply onSent, Failed onFailed) = 0;
    // "retrieve_hub_inbox": replies {"success", "timestamp", "content": {id: message, ...}}.
    virtual void LoadInbox(const std::string& roomName, Reply onLoaded) = 0;

    // The installed client, or the offline one. Never null.
    static PartnerInbox& Current();
    // Installs a client (null: back to the offline one).
    static void Install(std::shared_ptr<PartnerInbox> inbox);
};

}  // namespace Brightfield
