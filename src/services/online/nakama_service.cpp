/*
 * Sets the service up, signs the player in and keeps the connection state that the inbox and room
 * calls rely on. Every sign-in first builds a new client and socket in InitClient, then
 * authenticates by device or e-mail; success passes through authenticated, which stores the
 * session before OnConnected is raised. Failure is only logged and leaves the session as it was.
 * The service has to be updated regularly, since update delivers socket events and frees replaced
 * clients. NakamaTask carries the outcome of a call through state shared by its copies.
 */
#include "services/online/nakama_service.h"

#include <memory>

#include "platform/base/log.h"
#include "platform/core/registry.h"
#include "platform/io/device.h"
#include "platform/io/preferences.h"
#include "platform/io/settings.h"
#include "services/online/nakama_partner_inbox.h"
#include "services/service.h"

PLATFORM_COMPONENT(Brightfield::NakamaService, "NakamaService");

namespace Brightfield {

// Copies of a task point to the same state, so a callback can end the task its caller holds. That
// is also why finish can be const.
NakamaTask::NakamaTask() : state_(std::make_shared<State>()) {}

NakamaTask NakamaTask::Completed(bool succeeded) {
    NakamaTask task;
    task.finish(succeeded);
    return task;
}

bool NakamaTask::done() const { return state_->done; }
bool NakamaTask::succeeded() const { return state_->succeeded; }

void NakamaTask::finish(bool succeeded) const {
    // The first outcome stands: finish(true) followed by finish(false) leaves the task succeeded.
    if (state_->done) return;
    state_->done = true;
    state_->succeeded = succeeded;
}

platform::WaitAwaiter NakamaTask::operator co_await() const {
    // The condition holds the shared state and not the task object, so waiting does not depend on
    // how long that object lives.
    return platform::until([state = state_] { return state->done; });
}

NakamaService* NakamaService::Instance() {
    return FindOrCreateService(instance,
                               {"NakamaService", "Multiple instance of nakama service is not allowed!",
                                "Take the first recognized nakama service!"});
}

void NakamaService::declare(platform::Fields& f) {
    Component::declare(f);
    f.bind("serverKey", serverKey);
    f.bind("protocol", protocol);
    f.bind("host", host);
    f.bind("port", port);
    f.bind("inboxTimeout", inboxTimeout);
}

void NakamaService::awake() {
    // A scene may give the service its own server (its fields are filled before it wakes);
    // otherwise the game server of the settings.
    const auto& server = platform::Settings::current().gameServer;
    // The key and the host are decided separately, so a scene that sets only a key still gets its
    // host from the settings.
    if (serverKey.empty()) serverKey = server.serverKey;
    // The protocol and port follow the host because they have defaults and cannot show whether a
    // scene set them. A scene that sets port 8000 but no host therefore gets the port of the
    // settings.
    if (host.empty()) {
        protocol = server.protocol;
        host = server.host;
        port = server.port;
    }
    // Here the settings win over the scene, the reverse of the host. A value of zero or less
    // leaves the field as it is, 10 seconds unless a scene changed it.
    if (server.inboxTimeout > 0) inboxTimeout = server.inboxTimeout;
    // The dialogue reaches the partner inbox through this service from now on.
    InstallPartnerInbox();
}

void NakamaService::update() {
    // Realtime events and replies are handed over here, on the main thread.
    if (socket) socket->poll();
    // A replaced client is destroyed only when it has no request left, so a call begun before a
    // new sign-in can still report its end.
    std::erase_if(retiredClients, [](const auto& old) { return old->pendingRequests() == 0; });
}

void NakamaService::onDestroy() { UninstallPartnerInbox(); }

void NakamaService::RegisterDevice() { Instance()->RegisterDeviceRequest(); }

void NakamaService::LoginEmail(const std::string& username, const std::string& password) {
    Instance()->LoginEmailRequest(username, password);
}

void NakamaService::RegisterEmail(const std::string& username, const std::string& email,
                                  const std::string& password) {
    Instance()->RegisterEmailRequest(username, email, password);
}

bool NakamaService::IsConnected() { return Instance()->isConnected; }

std::string NakamaService::ID() {
    NakamaService* service = Instance();
    // InitClient clears neither the flag nor the session, so during a repeated sign-in this still
    // gives the previous user id until the new session replaces it.
    return service->isConnected && service->session ? service->session->userId() : std::string();
}

NakamaService::StringEvent& NakamaService::OnConnected() { return Instance()->onConnected; }

// Must run before either authenticate method, since both use the client without checking it. The
// one inboxTimeout value limits the client's requests, the opening of the socket and the socket's
// requests alike.
void NakamaService::InitClient() {
    platform::nakama::ClientConfig config;
    config.scheme = protocol;
    config.host = host;
    config.port = port;
    config.serverKey = serverKey;
    config.timeoutSeconds = inboxTimeout;
    if (client) retiredClients.push_back(std::move(client));
    client = std::make_unique<platform::nakama::Client>(std::move(config));

    // The old socket closes with its channel; its room is left.
    forgetRoom();
    platform::nakama::SocketOptions options;
    options.connectTimeout = inboxTimeout;
    options.requestTimeout = inboxTimeout;
    socket = std::make_unique<platform::nakama::Socket>(options);
    platform::Ref<NakamaService> self(this);
    // The three handlers hold a reference that is checked on each event, not a bare this, so an
    // event that arrives after the service has gone does nothing to it.
    socket->onChannelPresence([self](const platform::nakama::ChannelPresenceEvent& event) {
        if (auto* service = self.get()) service->Socket_ReceivedChannelPresence(event);
    });
    socket->onChannelMessage([self](const platform::nakama::ChannelMessage& message) {
        if (auto* service = self.get()) service->Socket_ReceivedChannelMessage(message);
    });
    socket->onDisconnect([self](const platform::nakama::Error& error) {
        platform::log("[Nakama] Realtime connection lost: " + platform::nakama::describe(error));
        if (auto* service = self.get()) service->forgetRoom();
    });
}

std::string NakamaService::DeviceId() {
    // A stored id takes precedence over the device's own identifier, so the player keeps the same
    // account even if that identifier later changes.
    std::string id = platform::Preferences::getString(DeviceIdPreference);
    if (id.empty()) {
        id = platform::Device::uniqueIdentifier();
        platform::Preferences::setString(DeviceIdPreference, id);  // written at once
    }
    return id;
}

void NakamaService::RegisterDeviceRequest() {
    InitClient();
    authenticateDevice(Login::Device);
}

void NakamaService::LoginEmailRequest(const std::string& username, const std::string& password) {
    // The game's e-mail login is the device login; the two texts are not sent anywhere.
    (void)username;
    (void)password;
    InitClient();
    // The sign-in is the same as in RegisterDeviceRequest; the enum value only selects which
    // response method runs afterwards.
    authenticateDevice(Login::LoginEmail);
}

void NakamaService::RegisterEmailRequest(const std::string& username, const std::string& email,
                                         const std::string& password) {
    InitClient();
    authenticateEmail(username, email, password);
}

void NakamaService::authenticateDevice(Login response) {
    std::string deviceId = DeviceId();
    platform::Ref<NakamaService> self(this);
    client->authenticateDevice(
        deviceId, true, std::nullopt, {},
        [self, response](const platform::nakama::Session& result) {
            if (auto* service = self.get()) service->authenticated(result, response);
        },
        [](const platform::nakama::Error& error) {
            platform::log("Device authentication failed: " + platform::nakama::describe(error));
        });
}

void NakamaService::authenticateEmail(const std::string& username, const std::string& email,
                                      const std::string& password) {
    platform::Ref<NakamaService> self(this);
    std::optional<std::string> name;
    // An empty username is passed as no name at all, not as an empty text.
    if (!username.empty()) name = username;
    client->authenticateEmail(
        email, password, true, name, {},
        [self](const platform::nakama::Session& result) {
            if (auto* service = self.get()) service->authenticated(result, Login::Email);
        },
        [](const platform::nakama::Error& error) {
            platform::log("E-mail authentication failed: " + platform::nakama::describe(error));
        });
}

void NakamaService::authenticated(const platform::nakama::Session& result, Login response) {
    // The session and the flag are set before the response raises OnConnected, so a handler can
    // call ID() or start an inbox call straight away.
    session = result;
    isConnected = true;
    // The created flag and the user id; the session's tokens never go to the log.
    platform::log(std::string("New user: ") + (result.created() ? "True" : "False") + ", " + result.userId());
    switch (response) {
        case Login::Device:
            RegisterDeviceResponse(true, result.username(), result.userId());
            break;
        case Login::LoginEmail:
            LoginEmailResponse(true, result.username(), result.userId());
            break;
        case Login::Email:
            RegisterEmailResponse(true, result.username(), result.userId());
            break;
    }
}

void NakamaService::RegisterDeviceResponse(bool success, const std::string& displayName,
                                           const std::string& userId) {
    (void)displayName;
    if (!success) {
        platform::log("Register Request Failed");
        return;
    }
    platform::log("Register Request Succeed");
    onConnected.invoke(userId);
}

void NakamaService::RegisterEmailResponse(bool success, const std::string& displayName,
                                          const std::string& userId) {
    // E-mail registration shares the device response, so its log lines and its OnConnected event
    // are the same.
    RegisterDeviceResponse(success, displayName, userId);
}

void NakamaService::LoginEmailResponse(bool success, const std::string& displayName,
                                       const std::string& userId) {
    (void)displayName;
    if (!success) {
        platform::log("Login Request Failed");
        return;
    }
    platform::log("Login Request Succeed");
    // The flag is already set when this is reached through authenticated; setting it again covers
    // a direct call to this public method. Such a call brings no session, so ID() would still be
    // empty if there was none before.
    isConnected = true;
    onConnected.invoke(userId);
}

}  // namespace Brightfield
