#pragma once
// NakamaService: the game's link to its game server. It authenticates the device, keeps the
// server session (whose user id is the player's identity in partner traffic), offers the
// three partner-inbox calls, a realtime room (join, leave, messages, members present) and
// holds the inbox room of a running partner game. A long-lived service: every public
// operation is static and reaches the one instance, which survives scene changes.
//
// Inbox calls go through the client's managed session: a token that is about to expire is
// refreshed first, a call answered 401 renews the session and is tried once more, and a
// refused refresh authenticates the device again; callers never notice. Every call has a
// time-out (the setting [game_server] inbox_timeout). A call that fails (no network, server
// error, time-out, a reply payload that is not a JSON object) never calls its reply
// callback; it is logged and its optional failure callback runs instead, so that a caller's
// busy flag can be cleared. The screens make these calls as calls to wait for
// (InboxCalls in inbox_call.h) through an inbox session (inbox_session.h). The session
// tokens and the server key are never logged.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/event.h"
#include "platform/core/fields.h"
#include "platform/core/ref.h"
#include "platform/core/routine.h"
#include "platform/io/json.h"
#include "platform/nakama/client.h"
#include "platform/nakama/session.h"
#include "platform/nakama/socket.h"

namespace Brightfield {

// The outcome of a started server call, for routines: `co_await task;` waits until it has
// ended (a call that cannot start is ended at once). A dropped task changes nothing: the call
// goes on and its callbacks still run.
class NakamaTask {
public:
    NakamaTask();
    static NakamaTask Completed(bool succeeded = true);
    bool done() const;
    bool succeeded() const;  // meaningful once done()
    void finish(bool succeeded) const;
    platform::WaitAwaiter operator co_await() const;

private:
    struct State {
        bool done = false;
        bool succeeded = false;
    };
    std::shared_ptr<State> state_;
};

class NakamaService : public platform::Component {
public:
    using StringEvent = platform::Event<const std::string&>;
    using JsonObjectEvent = platform::Event<const platform::Json&>;
    using Event = platform::Event<>;
    using InboxCallback = std::function<void(const platform::Json& reply)>;
    using FailureCallback = std::function<void()>;
    // A failed call, told whether the server may have carried it out all the same (the call
    // timed out or broke after the request went out).
    using CallFailedCallback = std::function<void(bool mayHaveBeenCarriedOut)>;

    // Builds a new client and authenticates this device (creating its account when needed).
    static void RegisterDevice();
    // Logs in with the device id exactly as RegisterDevice (username and password are not
    // passed on).
    static void LoginEmail(const std::string& username, const std::string& password);
    // Builds a new client and authenticates by e-mail and password (creating the account).
    static void RegisterEmail(const std::string& username, const std::string& email,
                              const std::string& password);
    // True once an authentication has succeeded, for the rest of the run.
    static bool IsConnected();
    // The session's user id when connected, else the empty text.
    static std::string ID();
    // Raised with the user id after every successful authentication.
    static StringEvent& OnConnected();

    // The partner inbox ("send_hub_inbox", "retrieve_hub_inbox", "delete_hub_inbox"). The
    // reply callback gets the reply payload as a JSON object; onFailed (optional) runs
    // instead when the call fails.
    static void SendInbox(const std::string& room_name, const std::string& recipientId,
                          const std::string& command, const platform::Json& data, InboxCallback onSent,
                          FailureCallback onFailed = {});
    // The same, for a sender that sends a message again when it certainly was not stored.
    static void SendInbox(const std::string& room_name, const std::string& recipientId,
                          const std::string& command, const platform::Json& data, InboxCallback onSent,
                          CallFailedCallback onFailed);
    static void LoadInbox(const std::string& room_name, InboxCallback onLoaded,
                          FailureCallback onFailed = {});
    static void DeleteInbox(const std::string& room_name, const std::vector<std::string>& messageIds,
                            InboxCallback onDeleted, FailureCallback onFailed = {});

    // The realtime room. No screen of the game uses it.
    static void JoinRoom(const std::string& roomName);
    static NakamaTask LeaveRoom();
    static NakamaTask SendMessage(const platform::Json& content);
    // The user ids of the members present in the joined room, in table order.
    static std::vector<std::string> PlayerIds();
    static Event& OnSelfJoinedRoom();
    static Event& OnFailedToJoinRoom();
    static Event& OnSelfLeftRoom();
    static JsonObjectEvent& OnMessageReceived();
    static JsonObjectEvent& OnMessageSent();

    // The inbox room of the running partner game.
    static inline std::string RoomName;

    // The preference that keeps the device id the server knows this device by.
    static constexpr const char* DeviceIdPreference = "nakama.deviceid";

    // The instance twins of the static operations, and the routines' responses.
    void RegisterDeviceRequest();
    void LoginEmailRequest(const std::string& username, const std::string& password);
    void RegisterEmailRequest(const std::string& username, const std::string& email,
                              const std::string& password);
    void RegisterDeviceResponse(bool success, const std::string& displayName, const std::string& userId);
    void LoginEmailResponse(bool success, const std::string& displayName, const std::string& userId);
    void RegisterEmailResponse(bool success, const std::string& displayName, const std::string& userId);

    NakamaTask SendInboxRequest(const std::string& room_name, const std::string& recipientId,
                                const std::string& command, const platform::Json& data, InboxCallback onSent,
                                FailureCallback onFailed = {});
    NakamaTask LoadInboxRequest(const std::string& room_name, InboxCallback onLoaded,
                                FailureCallback onFailed = {});
    NakamaTask DeleteInboxRequest(const std::string& room_name, const std::vector<std::string>& messageIds,
                                  InboxCallback onDeleted, FailureCallback onFailed = {});

    void JoinRoomRequest(const std::string& roomName);
    NakamaTask AsyncJoinRoomRequest(const std::string& roomName);
    void JoinRoomResponse(const std::string& roomName);
    NakamaTask LeaveRoomRequest();
    NakamaTask AsyncLeaveRoomRequest();
    void LeaveRoomResponse();
    NakamaTask SendMessageRequest(const platform::Json& content);
    void SendMessageResponse();
    void Socket_ReceivedChannelPresence(const platform::nakama::ChannelPresenceEvent& event);
    void Socket_ReceivedChannelMessage(const platform::nakama::ChannelMessage& message);
    void ReceivedMessageResponse(const platform::Json& data);

    // Where the server is; filled from the settings when the service is made.
    std::string serverKey;
    std::string protocol = "https";
    std::string host;
    int port = 443;
    // Seconds an inbox call (and each server request) may take before it counts as failed.
    double inboxTimeout = 10.0;

    // The joined room's channel id, empty when no room is joined (tests).
    std::string ChannelId() const { return channel ? channel->id : std::string(); }

protected:
    static NakamaService* Instance();
    void declare(platform::Fields& f) override;
    void awake() override;
    void update() override;
    void onDestroy() override;
    // Replaces the client and the socket (each authentication does this first).
    void InitClient();
    // The device id to authenticate with: the stored preference, else the device's identifier
    // (stored and saved at once).
    static std::string DeviceId();

    std::unique_ptr<platform::nakama::Client> client;
    // Clients replaced by a new authentication, kept until their calls have ended so that
    // every call still ends in one of its callbacks.
    std::vector<std::unique_ptr<platform::nakama::Client>> retiredClients;
    std::optional<platform::nakama::Session> session;
    std::unique_ptr<platform::nakama::Socket> socket;
    std::optional<platform::nakama::Channel> channel;
    std::map<std::string, platform::nakama::Presence> players;
    bool isConnected = false;
    StringEvent onConnected;
    Event onSelfJoinedRoom;
    JsonObjectEvent onMessageReceived;
    JsonObjectEvent onMessageSent;
    Event onFailedToJoinRoom;
    Event onSelfLeftRoom;

private:
    enum class Login { Device, LoginEmail, Email };
    void authenticateDevice(Login response);
    void authenticateEmail(const std::string& username, const std::string& email,
                           const std::string& password);
    void authenticated(const platform::nakama::Session& result, Login response);
    NakamaTask sendInbox(const std::string& room_name, const std::string& recipientId,
                         const std::string& command, const platform::Json& data, InboxCallback onSent,
                         CallFailedCallback onFailed);
    NakamaTask callInbox(const char* function, const char* logLine, const platform::Json& payload,
                         InboxCallback onReply, CallFailedCallback onFailed);
    void openSocket(std::function<void()> onOpen, std::function<void(const std::string&)> onError);
    // The socket a request needs: the client's, opened first when it is not.
    void withOpenSocket(std::function<void(platform::nakama::Socket&)> proceed,
                        std::function<void(const std::string&)> onError);
    void forgetRoom();

    static inline platform::Ref<NakamaService> instance;
};

}  // namespace Brightfield
