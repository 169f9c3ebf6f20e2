// The realtime room of NakamaService: join and leave a chat channel of type room, the members
// present, channel messages out and in. The socket is opened with a fresh session token when
// a room operation first needs it; its events are handed over on the main thread by update().
#include <utility>

#include "platform/base/log.h"
#include "services/online/nakama_service.h"

namespace Brightfield {

using platform::nakama::Error;
using platform::nakama::Socket;

// The join task is dropped here, so callers of the static form learn the outcome through the
// events OnSelfJoinedRoom and OnFailedToJoinRoom.
void NakamaService::JoinRoom(const std::string& roomName) { Instance()->JoinRoomRequest(roomName); }

NakamaTask NakamaService::LeaveRoom() { return Instance()->LeaveRoomRequest(); }

NakamaTask NakamaService::SendMessage(const platform::Json& content) {
    return Instance()->SendMessageRequest(content);
}

// Returns a copy, so a caller can go through the ids while presence events change the table. The
// table is a std::map, which puts the ids in ascending order.
std::vector<std::string> NakamaService::PlayerIds() {
    std::vector<std::string> ids;
    for (const auto& [id, presence] : Instance()->players) ids.push_back(id);
    return ids;
}

NakamaService::Event& NakamaService::OnSelfJoinedRoom() { return Instance()->onSelfJoinedRoom; }
NakamaService::Event& NakamaService::OnFailedToJoinRoom() { return Instance()->onFailedToJoinRoom; }
NakamaService::Event& NakamaService::OnSelfLeftRoom() { return Instance()->onSelfLeftRoom; }
NakamaService::JsonObjectEvent& NakamaService::OnMessageReceived() { return Instance()->onMessageReceived; }
NakamaService::JsonObjectEvent& NakamaService::OnMessageSent() { return Instance()->onMessageSent; }

// The channel and the members are dropped together, so that no members are listed without a room.
// It runs after a confirmed leave, on a lost connection and when InitClient replaces the socket.
void NakamaService::forgetRoom() {
    channel.reset();
    players.clear();
}

// Runs proceed with a usable socket or onError with a reason. Both can run before this returns:
// onError when there is no client or socket, proceed when the socket is open or opening. Otherwise
// they wait for the session request, so callers must have everything ready before the call.
void NakamaService::withOpenSocket(std::function<void(Socket&)> proceed,
                                   std::function<void(const std::string&)> onError) {
    if (!client || !socket) {
        onError("not authenticated");
        return;
    }
    // A socket being opened sends what it is given once it is open.
    if (socket->isConnected() || socket->isConnecting()) {
        proceed(*socket);
        return;
    }
    platform::Ref<NakamaService> self(this);
    client->freshSession(
        [self, proceed](const platform::nakama::Session& fresh) {
            // Time has passed since the request, so the service and its socket are looked up again
            // instead of being captured. InitClient may have replaced the socket meanwhile.
            NakamaService* service = self.get();
            if (!service || !service->socket) return;
            service->session = fresh;
            // A connection that cannot be opened fails the request queued on it, which reports.
            service->socket->connect(
                service->protocol, service->host, service->port, fresh.token(), [] {}, [](const Error&) {});
            // This does not wait for the connection to open; the request is queued on the opening
            // socket, and a failed opening comes back through that request's own error callback.
            proceed(*service->socket);
        },
        [onError](const Error& error) { onError(platform::nakama::describe(error)); });
}

void NakamaService::JoinRoomRequest(const std::string& roomName) { AsyncJoinRoomRequest(roomName); }

NakamaTask NakamaService::AsyncJoinRoomRequest(const std::string& roomName) {
    NakamaTask task;
    platform::Ref<NakamaService> self(this);
    auto failed = [task, roomName](const std::string& why) {
        platform::log("[Nakama] Join room " + roomName + " failed: " + why);
        task.finish(false);
    };
    withOpenSocket(
        [self, task, roomName, failed](Socket& socket) {
            socket.joinChat(
                roomName, platform::nakama::ChannelType::Room, false, false,
                [self, task](const platform::nakama::Channel& joined) {
                    NakamaService* service = self.get();
                    if (!service) return;
                    service->channel = joined;
                    // The members of an earlier room are cleared before the new ones are entered.
                    // The player's own presence is written last under its user id, so it is listed
                    // exactly once: presences a and b with self b give a and b, and presences a
                    // with self b give the same.
                    service->players.clear();
                    for (const auto& member : joined.presences) service->players[member.userId] = member;
                    service->players[joined.self.userId] = joined.self;
                    // The channel, the members and the task are all settled before the event is
                    // raised, so a handler of OnSelfJoinedRoom can already call PlayerIds or
                    // SendMessage.
                    task.finish(true);
                    service->JoinRoomResponse(joined.roomName);
                },
                [self, task, failed](const Error& error) {
                    NakamaService* service = self.get();
                    // These kinds mean that the join got no answer, and they raise
                    // onFailedToJoinRoom. An error of another kind is logged with the room name
                    // and ends the task with false, without the event.
                    if (error.kind == Error::Kind::Timeout || error.kind == Error::Kind::Closed ||
                        error.kind == Error::Kind::NotConnected || error.kind == Error::Kind::Network) {
                        // The join was cancelled: no answer came in time, or the connection
                        // could not be opened or went.
                        platform::log(error.message);
                        task.finish(false);
                        if (service) service->onFailedToJoinRoom.invoke();
                        return;
                    }
                    failed(platform::nakama::describe(error));
                });
        },
        failed);
    return task;
}

void NakamaService::JoinRoomResponse(const std::string& roomName) {
    onSelfJoinedRoom.invoke();
    platform::log(roomName);
}

NakamaTask NakamaService::LeaveRoomRequest() { return AsyncLeaveRoomRequest(); }

NakamaTask NakamaService::AsyncLeaveRoomRequest() {
    // Without a joined room there is nothing to leave: the task comes back already ended with
    // false, and OnSelfLeftRoom is not raised.
    if (!channel || !socket) return NakamaTask::Completed(false);
    NakamaTask task;
    platform::Ref<NakamaService> self(this);
    socket->leaveChat(
        channel->id,
        [self, task] {
            task.finish(true);
            if (auto* service = self.get()) {
                // The room is forgotten only once the leave is confirmed, so a refused leave keeps
                // the channel and its members. It comes before the response so that handlers of
                // OnSelfLeftRoom find no room and no members.
                service->forgetRoom();
                service->LeaveRoomResponse();
            }
        },
        [task](const Error& error) {
            platform::log("[Nakama] Leave room failed: " + platform::nakama::describe(error));
            task.finish(false);
        });
    return task;
}

void NakamaService::LeaveRoomResponse() {
    onSelfLeftRoom.invoke();
    platform::log("Left Room");
}

NakamaTask NakamaService::SendMessageRequest(const platform::Json& content) {
    // Unlike joining, sending never opens a socket; it needs the channel that a successful join
    // has stored.
    if (!channel || !socket) return NakamaTask::Completed(false);
    // The receiving side passes over content that is not an object, so an array or a plain string
    // is turned away before it is sent.
    if (!content.is_object()) {
        platform::log("[Nakama] A room message must be a JSON object; nothing sent");
        return NakamaTask::Completed(false);
    }
    NakamaTask task;
    platform::Ref<NakamaService> self(this);
    socket->writeChatMessage(
        channel->id, platform::dumpJson(content),
        [self, task, content](const platform::nakama::ChannelMessageAck&) {
            task.finish(true);
            if (auto* service = self.get()) {
                service->onMessageSent.invoke(content);
                service->SendMessageResponse();
            }
        },
        [task](const Error& error) {
            platform::log("[Nakama] Room message failed: " + platform::nakama::describe(error));
            task.finish(false);
        });
    return task;
}

void NakamaService::SendMessageResponse() { platform::log("Message Sent"); }

void NakamaService::Socket_ReceivedChannelPresence(const platform::nakama::ChannelPresenceEvent& event) {
    // Only the joined room's members are kept.
    if (!channel || (!event.channelId.empty() && event.channelId != channel->id)) return;
    // Joins are applied before leaves, so a user id that is in both lists of one event ends up
    // absent.
    for (const auto& member : event.joins) players[member.userId] = member;
    for (const auto& member : event.leaves) players.erase(member.userId);
}

void NakamaService::Socket_ReceivedChannelMessage(const platform::nakama::ChannelMessage& message) {
    auto content = platform::parseJsonObject(message.content);
    if (!content) {
        platform::log("[Nakama] A room message from " + message.senderId +
                      " is not a JSON object; passed over");
        return;
    }
    // The content is nested instead of merged, so a field in it cannot replace the sender's id.
    // Content {"a":1} from user u1 reaches handlers as {"SenderId":"u1","Message":{"a":1}}.
    platform::Json data = platform::Json::object();
    data["SenderId"] = message.senderId;
    data["Message"] = std::move(*content);
    ReceivedMessageResponse(data);
}

void NakamaService::ReceivedMessageResponse(const platform::Json& data) { onMessageReceived.invoke(data); }

}  // namespace Brightfield
